// A request-processor run state built in code, in a fresh temp directory
// that is the current directory: fixed clock and serials, a recording
// console, a configuration with the own address 2:250/101.0, a netmail
// directory, the activity log and database directories with count files.
#ifndef KOBU_TESTS_SUPPORT_RUN_FIXTURE_H_
#define KOBU_TESTS_SUPPORT_RUN_FIXTURE_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/recipe.h"
#include "host/clock.h"
#include "host/console.h"
#include "host/memory_gauge.h"
#include "host/random_source.h"
#include "processor/run_state.h"
#include "support/fault_file_system.h"
#include "support/temp_dir.h"

namespace kobu::testing {

// The random draws of the fixture's serials (see kFirstSerial).
const std::vector<double>& FixtureSerialDraws();

// The trailer of replies written on 03-07-1996 for 2:250/101.0.
std::string FixtureTrailer();

struct FixtureDatabase {
  std::string name;
  std::string title_count = "10";
  std::string category_count = "4";
  std::string all_titles = "Y";
  std::string all_categories = "Y";
};

class RunFixture {
 public:
  using Database = FixtureDatabase;

  // `language` is the content of a language file; the databases get the
  // directories "db1\", "db2\", ...
  explicit RunFixture(std::string_view language,
                      std::vector<FixtureDatabase> databases = {FixtureDatabase{"COOKING"}},
                      int requests_per_scan = 5, int requests_per_msg = 5);

  ScopedTempDir& dir() { return dir_; }
  RunState& run() { return *run_; }
  RecordingConsole& console() { return console_; }
  FaultFileSystem& files() { return files_; }

  // Appends `recipes` to the database in `folder` ("db1" is database 1's).
  void WriteDatabase(const std::vector<Recipe>& recipes, std::string_view folder = "db1");
  // Writes the work file "KOBU_E.SMA" from record lines (CR LF added).
  void WriteWorkFile(const std::vector<std::string>& lines);
  // The names of the files in the netmail directory, in name order.
  std::vector<std::string> NetmailFiles() const;
  std::string Netmail(std::string_view name) const {
    return dir_.Read("netmail/" + std::string(name));
  }

 private:
  ScopedTempDir dir_;
  ScopedCurrentDirectory cwd_;
  FixedClock clock_;
  SequenceRandom random_;
  RecordingConsole console_;
  FixedMemoryGauge memory_;
  FaultFileSystem files_;  // the host's file system, failing only where a test says
  Host host_;
  std::unique_ptr<RunState> run_;
};

// The 190 header bytes of a reply from 2:250/101.0 on 07 Mar 96 09:05:03,
// laid out field by field.
struct ExpectedHeaderFields {
  std::string from = "KOBUSERVE";
  std::string to;
  std::string subject;
  int dest_zone = 2, dest_net = 250, dest_node = 99, dest_point = 0;
  int orig_point = 0;
};
std::string ExpectedReplyHeader(const ExpectedHeaderFields& fields);

// The kludge lines of such a reply; `serial` ends the MSGID line.
std::string ExpectedKludges(const ExpectedHeaderFields& fields, std::string_view serial);

// A whole reply message: header, kludge lines, body and trailer.
std::string ExpectedReply(const ExpectedHeaderFields& fields, std::string_view serial,
                          std::string_view body);

// A work-file record of a request to KOBUSERVE from `from` at 2:250/99.0.
std::string RecordLine(int message, std::string_view from, int code, std::string_view text,
                       std::string_view database = "001", std::string_view requester_address = "");

// The header fields of an answer to the records RecordLine writes for ANN
// COOK, under `subject`.
inline ExpectedHeaderFields ReplyFields(std::string subject) {
  return ExpectedHeaderFields{"KOBUSERVE", "ANN COOK", std::move(subject)};
}

// How a page of a list that goes on in the next message ends, before the
// trailer.
inline constexpr std::string_view kMoreLine = "\r\n>>MORE>>\r\n";

// The serial that the fixture's random source gives first, and second.
inline constexpr std::string_view kFirstSerial = "3f0a9c1e";
inline constexpr std::string_view kSecondSerial = "0123abcd";

}  // namespace kobu::testing

#endif  // KOBU_TESTS_SUPPORT_RUN_FIXTURE_H_
