/*
 * Fills the derived fields of the run state in two steps. SetDefaults needs the parsed
 * configuration; SubstituteTokens needs the loaded language texts and the selection that
 * SetDefaults made, so it comes second.
 */
#include "processor/run_preparation.h"

#include "processor/database_table.h"
#include "processor/tokens.h"

namespace kobu {

void SetDefaults(RunState& run) {
  run.current_database = "001";
  run.selected = SelectDatabase(run.host.files, run.config, 1, run.switches);
  // front() requires at least one configured database.
  run.default_db_name = run.config.databases.front().name;
  run.db_list_table = BuildDbListTable(run.host.files, run.config);
  run.own_address_text = OwnAddressText(run.config.own_address);
  // Built from the address text, which must therefore be set first.
  run.message_trailer = MessageTrailer(run.own_address_text, run.run_start);
}

void SubstituteTokens(RunState& run) {
  LoadTimeValues values;
  values.robot_user_name = run.language.robot_user_name;
  values.requests_per_scan = run.config.requests_per_scan;
  values.requests_per_msg = run.config.requests_per_msg;
  values.categories_suppressed = run.selected.categories_suppressed;
  values.titles_suppressed = run.selected.titles_suppressed;
  values.user_words = run.language.user_words;
  run.tokens = LoadTimeSubstitution(run.language, values);
}

}  // namespace kobu
