#include "processor/run.h"

#include <algorithm>

#include "common/command_line.h"
#include "common/text.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "host/guarded_main.h"
#include "host/paths.h"
#include "processor/debug_report.h"
#include "processor/fatal_error_handler.h"
#include "processor/highwater_mark.h"
#include "processor/language_file.h"
#include "processor/netmail_scan.h"
#include "processor/program_texts.h"
#include "processor/received_marker.h"
#include "processor/request_processing.h"
#include "processor/room_to_answer.h"
#include "processor/run_preparation.h"
#include "processor/start_up.h"
#include "processor/work_file.h"

namespace kobu {

namespace {

// Progress messages of the preparation phases overwrite each other at the
// start of row 23, padded so that a shorter one covers a longer one.
void ShowPhase(Console& console, std::string_view text, std::size_t width) {
  console.MoveTo(kMessageRow, 1);
  console.Print(PadOrCut(text, std::max(width, text.size())));
}

void DeleteWorkFiles(RunState& run) {
  ShowPhase(run.host.console, "Deleting Work Files", 38);
  DeleteIfExists(run.host.files, MapPath(kWorkFileName));
  DeleteIfExists(run.host.files, MapPath(kListingFileName));
  DeleteIfExists(run.host.files, MapPath(kExportWorkFileName));
  DeleteIfExists(run.host.files,
                 MapPath(run.config.netmail_area) / std::string(kReplyTemporaryName));
  DeleteIfExists(run.host.files, MapPath(kRoomProbeName));
  DeleteIfExists(run.host.files, MapPath(run.config.netmail_area) / std::string(kRoomProbeName));
}

// Phases 5 to 7; false when there is no language file.
bool LoadLanguage(RunState& run) {
  if (!TestLanguageFile(run.host.files, run.config.language_filename, run.host.console)) {
    return false;
  }
  run.language = LoadLanguageFile(run.host.files, run.config.language_filename, run.host.console);
  ApplyUserWords(run.language, run.command_words);
  return true;
}

// Phases 11 to 16: the netmail scan, the sort of the work file and the
// answers. Every end here is an ordinary one.
int AnswerNetmail(RunState& run) {
  const ScanResult scan = ScanNetmail(run, MapPath(kWorkFileName));
  if (scan.no_messages) return 0;
  ReceivedMarker marker(run.host.files, scan.taken);
  // A tosser's highwater mark above every message present (its exported
  // replies were deleted) would hide replies numbered below it.
  const int highest = std::max(scan.highest_message_number,
                               HighwaterMark(run.host.files, MapPath(run.config.netmail_area)));
  if (scan.request_total > 0) {
    const std::filesystem::path netmail = MapPath(run.config.netmail_area);
    CheckRoomToAnswer(run.host.files, run.host.files.FindExisting(netmail).value_or(netmail), ".",
                      highest, run.host.console);
  }
  if (!SortWorkFile(run.host.files, MapPath(kWorkFileName), run.host.console)) {
    marker.Finish();  // the messages that yielded no request
    return 0;
  }
  ProcessRequests(run, highest, scan.message_extension, &marker);
  return 0;
}

// The phases after the start-up; returns the exit status.
int RunPhases(RunState& run) {
  run.config = ParseConfig(ReadFile(run.host.files, MapPath(run.config_file)));
  run.host.console.PrintLine("");
  DeleteWorkFiles(run);
  ShowPhase(run.host.console, "Setting defaults", 38);
  SetDefaults(run);
  if (!LoadLanguage(run)) return 1;
  if (run.switches.debug) ShowStatusBlock(run);
  ShowPhase(run.host.console, "Substituting tokens", 49);
  SubstituteTokens(run);
  if (run.switches.debug) WriteDebugReport(run);
  return AnswerNetmail(run);
}

}  // namespace

int RunRequestProcessor(const std::vector<std::string>& arguments, Host& host) {
  RunState run(host);
  run.run_start = host.clock.Now();
  std::string abort_message;
  auto body = [&] {
    StartUpChoice choice = ChooseStartUp(CommandLineText(arguments), host.console, host.files);
    if (choice.help_shown) return 0;
    run.config_file = choice.config_file;
    run.switches = {choice.debug_switch, choice.no_cat_switch, choice.no_titles_switch};
    if (!ConfigFileExists(host.files, choice.config_file)) {
      abort_message = MissingConfigMessage(choice);
      throw FatalError(kErrorAbort, "configuration file missing");
    }
    int status = RunPhases(run);
    host.console.Flush();
    return status;
  };
  return RunGuarded(body, [&](int number, std::string_view) {
    return HandleFatalError(number, abort_message, host.console, host.clock, host.files);
  });
}

}  // namespace kobu
