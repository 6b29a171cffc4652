// One run of the request processor, from the command line to the summary.
#ifndef KOBU_PROCESSOR_RUN_H_
#define KOBU_PROCESSOR_RUN_H_

#include <string>
#include <string_view>
#include <vector>

#include "processor/run_state.h"

namespace kobu {

// Shown with the number of replies that a power cut left empty or cut off,
// removed by the next run and answered again.
inline constexpr std::string_view kRemovedRepliesText =
    "Removed replies that a power cut left empty or cut off, to be answered again: ";
// Shown with the netmail area before error 70 when messages to the robot
// are there but none can be written (so none could be marked).
inline constexpr std::string_view kNoneWritableText =
    "Messages to the robot cannot be written, none can be answered: ";
// A run stopped by a signal: this text, the signal's number, ": ", the
// requests left and kRemainingText.
inline constexpr std::string_view kStoppedText = "Stopped by signal ";
inline constexpr std::string_view kRemainingText = " request(s) left for the next run";

// Runs every phase in order and returns the exit status: 0 for every
// ordinary end; 1 after the fatal-error handler or "NO LANGUAGE FILE!", and
// after a run that set a message aside; 75 when another run or a database
// writer held a lock for the whole wait (nothing done); 128 and the
// signal's number when SIGINT, SIGTERM or SIGHUP stopped it.
int RunRequestProcessor(const std::vector<std::string>& arguments, Host& host);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_RUN_H_
