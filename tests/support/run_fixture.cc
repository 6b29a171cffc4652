/*
 * Sets up a RunState for the request processor directly in code and composes, byte for byte, the
 * replies that a run in it should write. The RunFixture constructor wires the test doubles into a
 * Host, fills the configuration, writes the count files and then prepares the language texts. The
 * functions for expected replies repeat as literals what the constructor fixes, namely the clock,
 * the own address and the random draws. A change on one side therefore needs the same change on
 * the other.
 */
#include "support/run_fixture.h"

#include <algorithm>
#include <filesystem>

#include "common/config.h"
#include "common/mealmaster_writer.h"
#include "host/files.h"
#include "processor/database_table.h"
#include "processor/language_file.h"
#include "processor/run_preparation.h"
#include "processor/tokens.h"
#include "support/host_file_system.h"

namespace kobu::testing {

namespace {

// Stores the low byte first, so 0x0181 becomes the bytes 81 01. The header must already reach past
// offset + 1.
void PutWord(std::string& header, std::size_t offset, int value) {
  header[offset] = static_cast<char>(value & 0xff);
  header[offset + 1] = static_cast<char>((value >> 8) & 0xff);
}

// Text longer than the field is cut at `width` and then has no closing NUL; after a shorter one
// the zeros already in the header remain.
void PutText(std::string& header, std::size_t offset, std::size_t width, std::string_view text) {
  for (std::size_t i = 0; i < width && i < text.size(); ++i) header[offset + i] = text[i];
}

}  // namespace

const std::vector<double>& FixtureSerialDraws() {
  // Digits "3f0a9c1e" and then "0123abcd": each value times 16, rounded down.
  static const std::vector<double> draws = {0.2,  0.95, 0.01, 0.63, 0.57, 0.77, 0.07, 0.9,
                                            0.01, 0.07, 0.13, 0.19, 0.63, 0.69, 0.76, 0.82};
  return draws;
}

std::string FixtureTrailer() {
  // The closing NUL is added as a character, since a string built from a literal would stop before
  // it.
  return std::string(
             "---\r\n* Origin: KOBU_E1.00 - FidoNet recipe robot, 03-07-1996 (2:250/101.0)\r\n") +
         '\0';
}

// Members are initialised in the order the class declares them, whatever the order here: dir_
// comes before cwd_, and the doubles before host_, which run_ is built from. Keep that order when
// adding members.
RunFixture::RunFixture(std::string_view language, std::vector<Database> databases,
                       int requests_per_scan, int requests_per_msg)
    : cwd_(dir_.path()),
      clock_({1996, 3, 7, 9, 5, 3}),
      random_(FixtureSerialDraws()),
      memory_(123456),
      files_(HostFileSystem()),
      host_{console_, clock_, random_, memory_, files_},
      run_(std::make_unique<RunState>(host_)) {
  std::filesystem::create_directory(dir_ / "netmail");
  RunState& run = *run_;
  run.run_start = clock_.Now();
  run.config.own_address = {"2", "250", "101", "0"};
  run.config.log_file = ".\\KOBU_E.LOG";
  run.config.language_filename = ".\\KOBU_E.LNG";
  run.config.netmail_area = ".\\NETMAIL\\";
  run.config.requests_per_scan = requests_per_scan;
  run.config.requests_per_msg = requests_per_msg;
  run.config.database_count = static_cast<int>(databases.size());
  for (std::size_t i = 0; i < databases.size(); ++i) {
    // Folders count from 1, so databases[0] gets "db1" and the configured path ".\db1\".
    const std::string folder = "db" + std::to_string(i + 1);
    // The counts are written as the text the test gives, so they need not be numbers.
    dir_.Write(folder + "/KOBU_Et.MAX", databases[i].title_count + "\r\n");
    dir_.Write(folder + "/KOBU_Ec.MAX", databases[i].category_count + "\r\n");
    run.config.databases.push_back({".\\" + folder + "\\", databases[i].name,
                                    databases[i].name + " recipes", databases[i].all_titles,
                                    databases[i].all_categories});
  }
  // These steps build on each other: the configuration is filled before the defaults are set, and
  // the language is loaded before its user words are applied and the tokens substituted.
  SetDefaults(run);

  // Loading gets a console of its own, so that nothing it prints shows up in console(), where a
  // test looks for the run's output.
  RecordingConsole loading_console;
  run.language = LoadLanguageText(language, loading_console);
  ApplyUserWords(run.language, run.command_words);
  SubstituteTokens(run);
}

void RunFixture::WriteDatabase(const std::vector<Recipe>& recipes, std::string_view folder) {
  std::filesystem::create_directories(dir_ / folder);
  AppendRecipes(HostFileSystem(), dir_ / folder, recipes);  // set-up, not the run
}

void RunFixture::WriteWorkFile(const std::vector<std::string>& lines) {
  std::string content;
  for (const std::string& line : lines) content += line + "\r\n";
  dir_.Write("KOBU_E.SMA", content);
}

std::vector<std::string> RunFixture::NetmailFiles() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "netmail")) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified. The sort is by text, so "10.msg" comes before "2.msg".
  std::sort(names.begin(), names.end());
  return names;
}

std::string ExpectedReplyHeader(const ExpectedHeaderFields& f) {
  std::string header(190, '\0');
  PutText(header, 0, 36, f.from);
  PutText(header, 36, 36, f.to);
  PutText(header, 72, 72, f.subject);
  // This text has 19 characters, so the last byte of the 20-byte field stays NUL. It is the
  // constructor's clock time.
  PutText(header, 144, 20, "07 Mar 96  09:05:03");
  PutWord(header, 166, f.dest_node);
  PutWord(header, 168, 101);
  PutWord(header, 170, 29);
  PutWord(header, 172, 250);
  PutWord(header, 174, f.dest_net);
  PutWord(header, 176, f.dest_zone);
  PutWord(header, 178, 2);
  PutWord(header, 180, f.dest_point);
  PutWord(header, 182, f.orig_point);
  PutWord(header, 186, 0x0181);
  return header;
}

// With the default fields the first line reads "INTL 2:250/99.0 2:250/101.0 " after its control
// byte. INTL names point 0, while MSGID leaves it out and TOPT appears only for a destination
// point above 0.
std::string ExpectedKludges(const ExpectedHeaderFields& f, std::string_view serial) {
  const std::string destination = std::to_string(f.dest_zone) + ":" + std::to_string(f.dest_net) +
                                  "/" + std::to_string(f.dest_node) + "." +
                                  std::to_string(f.dest_point);
  const std::string own_point = std::to_string(f.orig_point);
  std::string kludges = "\x01INTL " + destination + " 2:250/101." + own_point + " \r\n";
  kludges += "\x01MSGID: 2:250/101" + (f.orig_point == 0 ? "" : "." + own_point) + " " +
             std::string(serial) + "\r\n";
  kludges += "\x01PID: KOBU_E 1.00 - FidoNet recipe robot\r\n";
  // The literal is split because F is a hex digit and would otherwise be taken into the \x01
  // escape.
  kludges +=
      "\x01"
      "FLAGS DIR\r\n";
  if (f.dest_point > 0) kludges += "\x01TOPT " + std::to_string(f.dest_point) + "\r\n";
  return kludges;
}

std::string ExpectedReply(const ExpectedHeaderFields& fields, std::string_view serial,
                          std::string_view body) {
  return ExpectedReplyHeader(fields) + ExpectedKludges(fields, serial) + std::string(body) +
         FixtureTrailer();
}

std::string RecordLine(int message, std::string_view from, int code, std::string_view text,
                       std::string_view database, std::string_view requester_address) {
  // Pads to five digits by keeping the last five: 7 becomes "000007" and then "00007".
  std::string number = "00000" + std::to_string(message);
  return number.substr(number.size() - 5) + "," + std::string(database) + ",KOBUSERVE," +
         std::string(requester_address) + "," + std::string(from) + ",2,250,99,0," +
         std::to_string(code) + "," + std::string(text);
}

}  // namespace kobu::testing
