#include "processor/run.h"

#include <algorithm>

#include "common/command_line.h"
#include "common/error_table.h"
#include "common/text.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "host/guarded_main.h"
#include "host/paths.h"
#include "processor/answer_journal.h"
#include "processor/debug_report.h"
#include "processor/fatal_error_handler.h"
#include "processor/highwater_mark.h"
#include "processor/language_file.h"
#include "processor/netmail_scan.h"
#include "processor/program_texts.h"
#include "processor/received_marker.h"
#include "processor/request_processing.h"
#include "processor/room_to_answer.h"
#include "processor/run_lock.h"
#include "processor/run_preparation.h"
#include "processor/start_up.h"
#include "processor/work_file.h"

namespace kobu {

namespace {

// The netmail directory as it exists (its name in the letter case found).
std::filesystem::path NetmailDirectory(const RunState& run) {
  const std::filesystem::path netmail = MapPath(run.config.netmail_area);
  return run.host.files.FindExisting(netmail).value_or(netmail);
}

// The directory of the activity log, where it is appended to.
std::filesystem::path LogDirectory(const RunState& run) {
  const std::filesystem::path log = run.host.files.NameForCreate(MapPath(run.config.log_file));
  return log.has_parent_path() ? log.parent_path() : std::filesystem::path(".");
}

// Progress messages of the preparation phases overwrite each other at the
// start of row 23, padded so that a shorter one covers a longer one.
void ShowPhase(Console& console, std::string_view text, std::size_t width) {
  console.MoveTo(kMessageRow, 1);
  console.Print(PadOrCut(text, std::max(width, text.size())));
}

void DeleteWorkFiles(RunState& run) {
  ShowPhase(run.host.console, "Deleting Work Files", 38);
  const std::filesystem::path netmail = MapPath(run.config.netmail_area);
  const std::filesystem::path work_files[] = {
      MapPath(kWorkFileName),
      // The sorted work file under its temporary name, left by a run killed
      // while it sorted.
      MapPath(std::string(kWorkFileName) + ".$$$"),
      MapPath(kListingFileName),
      MapPath(kExportWorkFileName),
      netmail / std::string(kReplyTemporaryName),
      MapPath(kRoomProbeName),
      netmail / std::string(kRoomProbeName),
      LogDirectory(run) / std::string(kRoomProbeName),
  };
  DeleteEachIfExists(run.host.files, work_files);
}

// Phases 5 to 7; false when there is no language file.
bool LoadLanguage(RunState& run) {
  if (!TestLanguageFile(run.host.files, run.config.language_filename, run.host.console)) {
    return false;
  }
  run.language = NamingFile(run.config.language_filename, [&] {
    return LoadLanguageFile(run.host.files, run.config.language_filename, run.host.console);
  });
  ApplyUserWords(run.language, run.command_words);
  return true;
}

// Phases 11 to 16: the netmail scan, the sort of the work file and the
// answers. Returns the exit status: 0, 1 when a message was set aside, or
// 128 and the signal's number when a signal stopped the answering.
int AnswerNetmail(RunState& run) {
  Console& console = run.host.console;
  // The tosser does not write the area while the robot scans and answers.
  std::filesystem::path busy = run.host.tosser_config;
  busy += kTosserBusySuffix;
  const bool honour_tosser = !run.host.tosser_config.empty();
  const std::optional<TosserLock> tosser =
      honour_tosser
          ? TakeTosserLock(run.host.files, busy, run.host.lock_wait, console, run.host.stop)
          : std::optional<TosserLock>();
  if (honour_tosser && !tosser) {
    // A signal during the wait ends the run as a signal does (the caller
    // turns 0 into its status); nothing has been touched.
    const bool stopped = run.host.stop != nullptr && run.host.stop->Received() != 0;
    return stopped ? 0 : kExitLockTimeout;
  }
  const std::filesystem::path netmail = NetmailDirectory(run);
  // What earlier runs sent and did not mark is known before the scan; after
  // a power cut, the replies it left empty are gone before the scan lists.
  AnswerJournal journal(run.host.files, MapPath(kJournalFileName), netmail);
  const ScanResult scan = ScanNetmail(run, MapPath(kWorkFileName));
  if (journal.removed_replies() > 0) {
    console.PrintOutcome(std::string(kRemovedRepliesText) +
                         std::to_string(journal.removed_replies()));
  }
  if (scan.no_messages) {
    if (journal.has_earlier_runs()) journal.Remove();
    return 0;
  }
  if (scan.taken.empty() && !scan.not_writable_files.empty()) {
    // Messages to the robot are there, and none can be marked: no run
    // could ever answer them.
    console.PrintLine("");
    console.PrintOutcome(std::string(kNoneWritableText) + run.config.netmail_area);
    throw FatalError(kErrorPermissionDenied, "netmail area not writable");
  }
  ReceivedMarker marker(run.host.files, scan.taken);
  // A tosser's highwater mark above every message present (its exported
  // replies were deleted) would hide replies numbered below it.
  const int highest = std::max(scan.highest_message_number,
                               HighwaterMark(run.host.files, MapPath(run.config.netmail_area)));
  if (scan.request_total > 0) {
    CheckRoomToAnswer(run.host.files, {netmail, ".", LogDirectory(run)}, highest, console);
  }
  if (!SortWorkFile(run.host.files, MapPath(kWorkFileName), run.host.console)) {
    marker.Finish();  // the messages that yielded no request
    if (journal.has_earlier_runs() && marker.all_done()) journal.Remove();
    return 0;
  }
  AnsweringState answering;
  answering.marker = &marker;
  answering.journal = &journal;
  answering.listed_highest_number = scan.listed_highest_number;
  ProcessRequests(run, highest, scan.message_extension, &answering);
  if (answering.stop_signal != 0) {
    console.PrintLine("");
    console.PrintOutcome(std::string(kStoppedText) + std::to_string(answering.stop_signal) + ": " +
                         std::to_string(answering.remaining) + std::string(kRemainingText));
    return 128 + answering.stop_signal;
  }
  if (marker.all_done()) journal.Remove();
  return answering.set_aside > 0 ? 1 : 0;
}

// The phases after the start-up; returns the exit status.
int RunPhases(RunState& run) {
  run.config = NamingFile(run.config_file, [&] {
    return ParseConfig(ReadFile(run.host.files, MapPath(run.config_file)));
  });
  run.host.console.PrintLine("");
  // Before anything is touched: a netmail directory that is not there is
  // named as configured, then one run at a time.
  FindNetmailDirectory(run.host.files, run.config.netmail_area);
  const std::optional<RunLocks> locks = TakeRunLocks(
      run.host.files,
      {{NetmailDirectory(run), run.config.netmail_area}, {".", "the working directory"}},
      run.host.lock_wait, run.host.console);
  if (!locks) return kExitLockTimeout;
  if (run.host.stop != nullptr) run.host.stop->Watch();
  // Every database is read from the count files of the start-up on: none
  // while a rebuild or import of it is half done.
  std::vector<std::string> database_directories;
  for (const DatabaseEntry& entry : run.config.databases) {
    database_directories.push_back(entry.directory);
  }
  const std::optional<RunLocks> database_locks =
      TakeDatabaseLocks(run.host.files, database_directories, run.host.lock_wait, run.host.console);
  if (!database_locks) return kExitLockTimeout;
  DeleteWorkFiles(run);
  ShowPhase(run.host.console, "Setting defaults", 38);
  SetDefaults(run);
  if (!LoadLanguage(run)) return 1;
  if (run.switches.debug) ShowStatusBlock(run);
  ShowPhase(run.host.console, "Substituting tokens", 49);
  SubstituteTokens(run);
  if (run.switches.debug) WriteDebugReport(run);
  const int status = AnswerNetmail(run);
  // A signal that came before the answering (or without any) ends the
  // run as one that came during it.
  if (status == 0 && run.host.stop != nullptr && run.host.stop->Received() != 0) {
    return 128 + run.host.stop->Received();
  }
  return status;
}

// The run on the console `host` names; `command_line` upper-cased.
int RunOnConsole(const std::string& command_line, Host& host) {
  RunState run(host);
  run.run_start = host.clock.Now();
  std::string abort_message;
  auto body = [&] {
    StartUpChoice choice = ChooseStartUp(command_line, host.console, host.files);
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
  return RunGuarded(body, [&](int number, std::string_view detail, std::string_view path) {
    return HandleFatalError(number, abort_message, host.console, host.clock, host.files,
                            FailedFileLine(number, detail, path));
  });
}

}  // namespace

int RunRequestProcessor(const std::vector<std::string>& arguments, Host& host) {
  const std::string command_line = CommandLineText(arguments);
  if (!HasQuietSwitch(command_line, host.files)) return RunOnConsole(command_line, host);
  QuietConsole quiet(host.console);
  Host quiet_host = host.WithConsole(quiet);
  return RunOnConsole(command_line, quiet_host);
}

}  // namespace kobu
