/*
 * Shows the run's settings in two forms, a block on the console and a longer text report for a
 * file. Both read the config and the run state, so command words and language texts show only as
 * far as they are already filled in. The report is composed completely in memory, directory
 * listings included, before WriteDebugReport hands it to the file replacement. Both forms name the
 * first configured database and throw when there is none.
 */
#include "processor/debug_report.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>

#include "common/text.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "host/paths.h"
#include "processor/database_table.h"
#include "processor/program_texts.h"

namespace kobu {

namespace {

constexpr std::size_t kCreatingTextWidth = 41;
constexpr std::size_t kDoneRowWidth = 32;

// The status block's labels stand this far in, so that its values line up
// under each other; the report uses the same command labels (kCommands)
// flush left.
constexpr std::string_view kStatusCommandIndent = "              ";

// Status block labels.
constexpr std::string_view kStatusAddress = "                        Address: ";
constexpr std::string_view kStatusLogFile = "                        LogFile: ";
constexpr std::string_view kStatusLanguageFilename = "              Language Filename: ";
constexpr std::string_view kStatusNetMailArea = "                   NetMail area: ";
// Labels that stand before a ConsoleNumber end at the colon, those before a text end with a blank;
// the report labels below keep the same rule.
constexpr std::string_view kStatusRequestsPerScan = "     Allowing Requests Per Scan:";
constexpr std::string_view kStatusRequestsPerMsg = "      Allowing Requests Per Msg:";
constexpr std::string_view kStatusDatabaseCount = " Number of Databases Accessible:";
constexpr std::string_view kStatusDbDirectory = "   default MealMaster directory: ";
constexpr std::string_view kStatusDbName = "   default MealMaster  DB  name: ";

// Report labels.
constexpr std::string_view kReportTitle = " Debug log ... ";
constexpr std::string_view kReportFreeMemory = "        Free Memory:";
constexpr std::string_view kReportBbsName = "           BBS Name: ";
constexpr std::string_view kReportAddress = "            Address: ";
constexpr std::string_view kReportSysopFirstName = "   Sysop First Name: ";
constexpr std::string_view kReportSysopLastName = "   Sysop Last  Name: ";
constexpr std::string_view kReportSysopFullName = "   Sysop Full  Name: ";
constexpr std::string_view kReportLogFile = "            LogFile: ";
constexpr std::string_view kReportNetMailArea = "       NetMail Area: ";
constexpr std::string_view kReportLanguageFilename = "  Language Filename: ";
constexpr std::string_view kReportUsername = "    KOBU_E Username: ";
constexpr std::string_view kReportDbLocation = "Default DB location: ";
constexpr std::string_view kReportAllowedRequests = " Allowed Requests...";
constexpr std::string_view kReportPerScan = "           Per Scan:";
constexpr std::string_view kReportPerMsg = "            Per Msg:";
constexpr std::string_view kReportMassRequests = "Mass req's & Resp's:";
constexpr std::string_view kReportCategories = "         Categories: ";
constexpr std::string_view kReportTitles = "             Titles: ";
constexpr std::string_view kReportNo = "NO";
constexpr std::string_view kReportYes = "YES";
constexpr std::string_view kLogFileSection = "~~~ Directory containing LOGFILE";
constexpr std::string_view kNetmailSection = "~~~ Directory containing NETMAIL";
constexpr std::string_view kDatabaseSection = "~~~ Directories containing DATABASEs";
constexpr std::string_view kLanguageFileSection = "~~~ Directory containing LANGUAGEFILE";
// Spelt so (sic); the heading is kept byte for byte.
constexpr std::string_view kInterpretedSection = "~~~ Interpeted contents of LANGUAGEFILE";
constexpr std::string_view kEndOfFileKey = "$EOF";

// The default is the first entry, row 1 in the numbering of SelectDatabase. The result refers into
// `config`, which must outlive it.
const DatabaseEntry& DefaultDatabase(const Config& config) {
  if (config.databases.empty()) throw FatalError(kErrorSubscriptOutOfRange, "no database 1");
  return config.databases.front();
}

// The report's lines, each ended with CR LF as it is added.
class ReportBuilder {
 public:
  // Without an argument it adds an empty line, which is how the report separates its sections.
  void Line(std::string_view text = {}) {
    text_.append(text);
    text_.append(kCrLf);
  }
  // Text that brings its own line ends (a directory listing).
  void Raw(std::string_view text) { text_.append(text); }
  // Moves the text out, so it is called once, after the last line has been added.
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
};

// A number of the host that may exceed the range of the console form.
std::string ByteCountNumber(std::uint64_t bytes) {
  // A plain cast could turn a large count negative. Where long has 32 bits, 3000000000 free bytes
  // are shown as 2147483647.
  constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<long>::max());
  return ConsoleNumber(static_cast<long>(bytes > kLargest ? kLargest : bytes));
}

// The mapped path is what gets looked up, while the heading shows the name as the config spells
// it.
void AddListing(FileSystem& files, ReportBuilder& report, const std::string& configured_name) {
  report.Raw(DirectoryListingText(files, MapPath(configured_name), configured_name));
}

// The language file as the run understood it, in the entry form it is
// written in, with the command words under their internal words.
void AddInterpretedLanguage(ReportBuilder& report, const RunState& run) {
  // An entry's head is its key between two separator lines; the caller adds the body after it.
  auto entry_head = [&report](std::string_view key) {
    report.Line(kSectionSeparator);
    report.Line(key);
    report.Line(kSectionSeparator);
  };
  entry_head(kRobotUserNameKey);
  report.Line(run.language.robot_user_name);
  for (int i = 0; i < kCommandCount; ++i) {
    // The key is built from the fixed internal word, so USE: gives "$USE:", and the line below it
    // is the word that users type.
    entry_head("$" + run.command_words[i].internal_word);
    report.Line(run.command_words[i].user_word);
  }
  // One index serves both kTextKeys and the blocks, so the two must keep the same order.
  for (int i = 0; i < kTextKeyCount; ++i) {
    entry_head(kTextKeys[i]);
    // An absent block has no lines: only its header shows.
    for (const std::string& line : run.language.blocks[i].lines) report.Line(line);
  }
  // The closing key has a head but no body.
  entry_head(kEndOfFileKey);
}

}  // namespace

void ShowStatusBlock(RunState& run) {
  Console& console = run.host.console;
  const Config& config = run.config;
  // Looked up before the cursor moves, so a config without databases throws with the screen still
  // untouched.
  const DatabaseEntry& database = DefaultDatabase(config);
  console.MoveTo(2, 1);
  console.PrintLine("");
  console.PrintLine(std::string(kStatusAddress) + OwnAddressText(config.own_address));
  console.PrintLine(std::string(kStatusLogFile) + config.log_file);
  console.PrintLine(std::string(kStatusLanguageFilename) + config.language_filename);
  console.PrintLine(std::string(kStatusNetMailArea) + config.netmail_area);
  console.PrintLine("");
  console.PrintLine(std::string(kStatusRequestsPerScan) + ConsoleNumber(config.requests_per_scan));
  console.PrintLine(std::string(kStatusRequestsPerMsg) + ConsoleNumber(config.requests_per_msg));
  // This is the count held in the config, not the size of the database list read from it.
  console.PrintLine(std::string(kStatusDatabaseCount) + ConsoleNumber(config.database_count));
  console.PrintLine(std::string(kStatusDbDirectory) + database.directory);
  // The name comes from the run state, whereas the directory above it comes from the first config
  // entry.
  console.PrintLine(std::string(kStatusDbName) + run.default_db_name);
  console.PrintLine("");
  for (int i = 0; i < kCommandCount; ++i) {
    console.PrintLine(std::string(kStatusCommandIndent) + std::string(kCommands[i].debug_label) +
                      run.command_words[i].user_word);
  }
}

std::string DebugReportText(RunState& run) {
  const Config& config = run.config;
  // The clock is read once, so the date and the time in the title belong to the same moment, even
  // around midnight.
  const LocalDateTime now = run.host.clock.Now();
  // Measured before the report's text starts to grow in memory.
  const std::uint64_t free_bytes = run.host.memory.FreeBytes();
  ReportBuilder report;

  report.Line(std::string(kServiceName) + std::string(kReportTitle) + DateText(now) + ", " +
              TimeText(now));
  report.Line();
  report.Line(std::string(kReportFreeMemory) + ByteCountNumber(free_bytes));
  report.Line();
  report.Line(std::string(kReportBbsName) + config.bbs_name);
  report.Line(std::string(kReportAddress) + OwnAddressText(config.own_address));
  report.Line(std::string(kReportSysopFirstName) + config.sysop_first_name);
  report.Line(std::string(kReportSysopLastName) + config.sysop_last_name);
  report.Line(std::string(kReportSysopFullName) + config.sysop_first_name + " " +
              config.sysop_last_name);
  report.Line();
  report.Line(std::string(kReportLogFile) + config.log_file);
  report.Line(std::string(kReportNetMailArea) + config.netmail_area);
  report.Line(std::string(kReportLanguageFilename) + config.language_filename);
  report.Line(std::string(kReportUsername) + run.language.robot_user_name);
  report.Line();
  report.Line(std::string(kReportDbLocation) + DefaultDatabase(config).directory);
  report.Line();
  report.Line(kReportAllowedRequests);
  report.Line(std::string(kReportPerScan) + ConsoleNumber(config.requests_per_scan));
  report.Line(std::string(kReportPerMsg) + ConsoleNumber(config.requests_per_msg));
  report.Line();
  report.Line(kReportMassRequests);
  // The switches only: a database's own flags do not show here.
  report.Line(std::string(kReportCategories) +
              std::string(run.switches.no_cat ? kReportNo : kReportYes));
  // The response text follows whether the switch says YES or NO; the title response below is
  // treated alike.
  report.Line(run.tokens.CategoryResponse());
  report.Line(std::string(kReportTitles) +
              std::string(run.switches.no_titles ? kReportNo : kReportYes));
  report.Line(run.tokens.TitleResponse());
  report.Line();
  for (int i = 0; i < kCommandCount; ++i) {
    report.Line(std::string(kCommands[i].debug_label) + run.command_words[i].user_word);
  }
  report.Line();

  report.Line(kLogFileSection);
  report.Line();
  // When the configured name is a file, the listing holds just that file, not its neighbours in
  // the directory.
  AddListing(run.host.files, report, config.log_file);
  report.Line();
  report.Line(kNetmailSection);
  report.Line();
  AddListing(run.host.files, report, config.netmail_area);
  report.Line();
  report.Line(kDatabaseSection);
  report.Line();
  // One listing per config entry, with no empty line between them; a directory configured twice is
  // listed twice.
  for (const DatabaseEntry& database : config.databases)
    AddListing(run.host.files, report, database.directory);
  report.Line();
  report.Line(kLanguageFileSection);
  report.Line();
  AddListing(run.host.files, report, config.language_filename);
  report.Line();
  report.Line(kInterpretedSection);
  report.Line();
  AddInterpretedLanguage(report, run);
  return report.Take();
}

void WriteDebugReport(RunState& run) {
  Console& console = run.host.console;
  console.MoveTo(kMessageRow, 1);
  console.Print(PadOrCut(kCreatingDebugOutputText, kCreatingTextWidth));
  // The report text is an argument, so it is finished before the replacement starts: an exception
  // while composing it leaves an earlier report file as it was.
  ReplaceFileAtomically(run.host.files, MapPath(kDebugReportFileName), DebugReportText(run));
  console.MoveTo(kMessageRow, 1);
  // Blanks the start of the row first. Printing moves the cursor, so it has to be set back before
  // the closing text.
  console.Print(std::string(kDoneRowWidth, ' '));
  console.MoveTo(kMessageRow, 1);
  console.Print(PadOrCut(kDebugOutputDoneText, kDoneRowWidth));
}

// Lists a directory's entries, or a single file as a list of one. A path that isn't found, one
// without a status and a directory without entries all end in the same "File Not Found" text, with
// no summary line.
std::string DirectoryListingText(FileSystem& files, const std::filesystem::path& path,
                                 std::string_view shown_name) {
  std::vector<DirectoryEntry> entries;
  const std::optional<std::filesystem::path> found = files.FindExisting(path);
  const std::optional<DirectoryEntry> named = found ? files.Status(*found) : std::nullopt;
  if (named && named->is_directory) {
    entries = files.ListDirectory(*found);
  } else if (named) {
    entries.push_back(*named);
  }
  std::string text;
  text += " Directory of ";
  // An empty shown name falls back to the path itself, so the heading isn't left blank.
  text += shown_name.empty() ? path.string() : std::string(shown_name);
  text += "\r\n\r\n";
  if (entries.empty()) return text + "File Not Found\r\n";
  std::uintmax_t total = 0;
  std::size_t file_count = 0;
  for (const DirectoryEntry& entry : entries) {
    struct tm local;
    localtime_r(&entry.modified, &local);
    char line[64];
    // struct tm counts months from 0 and years from 1900: tm_mon 2, tm_mday 5 and tm_year 124
    // print as 03-05-2024. Times are in the host's local zone.
    std::snprintf(line, sizeof line, "%02d-%02d-%04d  %02d:%02d  ", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900, local.tm_hour, local.tm_min);
    text += line;
    if (entry.is_directory) {
      // As wide as the size column, 14 characters and two blanks, so the names line up.
      std::snprintf(line, sizeof line, "%14s  ", "<DIR>");
    } else {
      // The j length modifier expects a uintmax_t; another type for the size would need a cast
      // here.
      std::snprintf(line, sizeof line, "%14ju  ", entry.size);
      // Only files are counted: one file of 500 bytes beside two subdirectories gives 1 file(s)
      // and 500 bytes.
      total += entry.size;
      ++file_count;
    }
    text += line;
    text += entry.name + "\r\n";
  }
  char summary[96];
  // Even with two 20-digit numbers the line takes 57 characters, so the buffer doesn't cut it.
  std::snprintf(summary, sizeof summary, "%10zu file(s) %14ju bytes\r\n", file_count, total);
  return text + summary;
}

}  // namespace kobu
