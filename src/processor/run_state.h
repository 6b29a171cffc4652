// The run-wide state of one request-processor run, passed to the operations
// that need it. Built once by the run sequence; only the database in use and
// the values derived from it change while requests are answered.
#ifndef KOBU_PROCESSOR_RUN_STATE_H_
#define KOBU_PROCESSOR_RUN_STATE_H_

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/config.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/file_lock.h"
#include "host/file_system.h"
#include "host/memory_gauge.h"
#include "host/random_source.h"
#include "host/stop_signals.h"
#include "processor/command_words.h"
#include "processor/database_cache.h"
#include "processor/database_table.h"
#include "processor/export_work_file.h"
#include "processor/language_file.h"
#include "processor/progress_indicator.h"
#include "processor/tokens.h"

namespace kobu {

// The host services a run uses; only main creates the real ones.
struct Host {
  Console& console;
  Clock& clock;
  RandomSource& random;
  MemoryGauge& memory;
  FileSystem& files;
  StopSignals* stop = nullptr;  // none: no signal asks the run to stop
  std::chrono::milliseconds lock_wait = kLockWait;
  // The tosser's configuration file, whose lock the run honours and holds
  // (processor/run_lock.h); empty: the tosser runs before and after the run.
  std::filesystem::path tosser_config = {};

  // The same services with another console (a quiet one): every field but
  // the console is kept, so a field added here is never dropped there.
  Host WithConsole(Console& other) const {
    return Host{other, clock, random, memory, files, stop, lock_wait, tosser_config};
  }
};

struct RunState {
  explicit RunState(Host& host_services)
      : host(host_services),
        database_cache(host_services.files),
        export_work_file(host_services.files) {}

  Host& host;
  LocalDateTime run_start;
  std::string config_file;
  Switches switches;
  Config config;
  CommandWordTable command_words = MakeCommandWordTable();
  LanguageTexts language;  // texts after load-time substitution
  TokenTable tokens;       // `TokenTable`, with the %CRESP% and %TRESP% values

  std::string current_database = "001";    // `CurrentDatabase`
  SelectedDatabase selected;               // derived from the database selected last
  std::string default_db_name;             // `DbName` of row 1, for the status block
  std::vector<std::string> db_list_table;  // `DbListTable`
  std::string own_address_text;            // `OwnAddressText`
  std::string message_trailer;             // `MessageTrailer`

  ProgressIndicator progress;       // the search spinner, turning across requests
  DatabaseCache database_cache;     // database files read once per run
  ExportWorkFile export_work_file;  // KOBUEWRK.TMP, open for the run
};

// The files of the database selected last (USE: or start-up).
DatabaseFiles& SelectedDatabaseFiles(RunState& run);

// `DbName` of the row that `CurrentDatabase` holds, the name that reply
// subjects show. A number outside the table is error 9.
const std::string& CurrentDatabaseName(const RunState& run);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_RUN_STATE_H_
