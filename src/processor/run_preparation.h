// What the preparation phases of a request run derive from the configuration
// and the language file, without the texts they show on the console: the
// run sequence (run.h) shows each phase and calls these, and tests build a
// run state with them as a run does.
#ifndef KOBU_PROCESSOR_RUN_PREPARATION_H_
#define KOBU_PROCESSOR_RUN_PREPARATION_H_

#include "processor/run_state.h"

namespace kobu {

// The defaults: database 1 in use (with the switches), the name of its row
// for the status block, the database list, the own address text and the
// message trailer dated at the run's start.
void SetDefaults(RunState& run);

// The load-time substitution of the language texts (run.language, after
// ApplyUserWords) into run.tokens, for the database in use.
void SubstituteTokens(RunState& run);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_RUN_PREPARATION_H_
