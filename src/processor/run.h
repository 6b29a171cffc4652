// One run of the request processor, from the command line to the summary.
#ifndef KOBU_PROCESSOR_RUN_H_
#define KOBU_PROCESSOR_RUN_H_

#include <string>
#include <vector>

#include "processor/run_state.h"

namespace kobu {

// Runs every phase in order and returns the exit status: 0 for every
// ordinary end, 1 after the fatal-error handler or "NO LANGUAGE FILE!".
int RunRequestProcessor(const std::vector<std::string>& arguments, Host& host);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_RUN_H_
