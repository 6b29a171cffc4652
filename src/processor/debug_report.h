// The two debug outputs of a run started with "/DEBUG": the status block on
// the console after the language file is loaded, and the report "DEBUG.TXT"
// after the load-time tokens are substituted. The report shows the sysop how
// the run understood its configuration and language file: the settings, the
// command words, listings of the directories involved and the language file
// as interpreted (with the load-time tokens already replaced). Nothing in
// the system reads it.
//
// "DEBUG.TXT" (lines end CR LF; a number is a blank, the digits, a blank):
//
//   1      "KOBUSERVE_Enhanced Debug log ... " mm-dd-yyyy ", " hh:mm:ss
//   3      "        Free Memory:" free bytes of the host
//   5..9   BBS name, own address, sysop first, last and full name
//   11..14 log file, netmail area, language file, robot user name
//   16     "Default DB location: " directory of database 1
//   18..20 the two request limits
//   22..26 the /NOCAT and /NOTITLES switches with %CRESP% and %TRESP%
//   28..   "Cmd0       (HELP): " ... the user word of each command, one line
//          each, then an empty line
//   (lines 2, 4, 10, 15, 17, 21 and 27 are empty)
//   then four "~~~" sections with our own listings (names, sizes, dates) of
//   the log file, the netmail directory, every database directory in table
//   order and the language file, and last the language file in its entry
//   form: the user name, each command's word under "$" + internal word,
//   the fourteen text blocks, "$EOF".
#ifndef KOBU_PROCESSOR_DEBUG_REPORT_H_
#define KOBU_PROCESSOR_DEBUG_REPORT_H_

#include <string>
#include <string_view>

#include "processor/run_state.h"

namespace kobu {

inline constexpr std::string_view kDebugReportFileName = "DEBUG.TXT";

// Row-23 texts of the report phase.
inline constexpr std::string_view kCreatingDebugOutputText = "Creating DEBUG output . . .";
inline constexpr std::string_view kDebugOutputDoneText = "DONE!";

// The status block: moves to row 2, column 1, prints one empty line and the
// nineteen lines of settings and command words (as loaded) on the console.
// Needs the configuration, the default database name and the command words.
void ShowStatusBlock(RunState& run);

// A DOS-style listing of a configured name: a " Directory of" heading with
// `shown_name` (the name as configured; the host path when empty), then for
// a directory its entries, for a file that one file, one line each (date,
// time, size or <DIR>, name), ended by a count line; "File Not Found" when
// nothing is there. Lines end CR LF.
std::string DirectoryListingText(FileSystem& files, const std::filesystem::path& path,
                                 std::string_view shown_name = {});

// The whole report text, CR LF line ends. Reads the clock and the free
// memory of `run.host` once each; lists the directories on disk as they are
// now. Needs the substituted texts and the token table of the run.
std::string DebugReportText(RunState& run);

// The report phase: shows "Creating DEBUG output . . ." on row 23, writes
// DebugReportText to "DEBUG.TXT" in the current directory (replacing an
// existing one atomically; a failure to write ends the run through the
// error handler) and shows "DONE!" on row 23 after clearing it.
void WriteDebugReport(RunState& run);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_DEBUG_REPORT_H_
