#include "processor/work_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/files.h"
#include "processor/request_record.h"
#include "support/host_file_system.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::HostFileSystem;
using testing::ScopedTempDir;

// The other fields are the same in each record, so expected lines differ just in the four
// arguments. The requester address stays empty, which is why those lines have two commas after
// KOBUSERVE.
RequestRecord Record(int message, std::string database, std::string code, std::string text) {
  RequestRecord record;
  record.message_number = message;
  record.database = std::move(database);
  record.to_name = "KOBUSERVE";
  record.from_name = "SOME USER";
  record.zone = 9;
  record.net = 990;
  record.node = 5;
  record.point = 0;
  record.code_text = std::move(code);
  record.request_text = std::move(text);
  return record;
}

TEST(WorkFileTest, FormatRequestRecord) {
  RequestRecord negative = Record(17, "001", "0", "HELP");
  negative.zone = -1;
  RequestRecord crafted = Record(123456, "002", "3", "Salt, \"pepper\"\r\n");
  crafted.to_name = "KOBU,SERVE";
  crafted.requester_address = "\"a,b\"@example.com";
  crafted.from_name = "SMITH, JOHN\rX";
  const struct {
    const char* name;
    RequestRecord record;
    std::string line;
  } kCases[] = {
      {"plain", Record(7, "001", "3", "Pie"), "00007,001,KOBUSERVE,,SOME USER,9,990,5,0,3,Pie\r\n"},
      {"empty text", Record(7, "001", "4", ""), "00007,001,KOBUSERVE,,SOME USER,9,990,5,0,4,\r\n"},
      {"negative number", negative, "00017,001,KOBUSERVE,,SOME USER,-1,990,5,0,0,HELP\r\n"},
      {"stand-ins and blanks", crafted,
       "23456,002,KOBU\xB3SERVE,\xBA"
       "a\xB3"
       "b\xBA@example.com,SMITH\xB3 JOHN X,9,990,5,0,3,"
       "Salt\xB3 \xBApepper\xBA  \r\n"},
  };
  for (const auto& c : kCases) EXPECT_EQ(FormatRequestRecord(c.record), c.line) << c.name;
}

TEST(WorkFileTest, ParseRequestRecordFollowsTheReadingRules) {
  const struct {
    std::string_view line;
    int message;
    std::string database, to_name, requester, from_name, zone_text;
    int zone, net, node, point;
    std::string code, text;
  } kCases[] = {
      {"00007,001,KOBUSERVE,,SOME USER,9,990,5,0,3,Pie", 7, "001", "KOBUSERVE", "", "SOME USER",
       "9", 9, 990, 5, 0, "3", "Pie"},
      {"00007,001,KOBUSERVE,,SOME USER,9,990,5,0,3,Pie\r\n", 7, "001", "KOBUSERVE", "", "SOME USER",
       "9", 9, 990, 5, 0, "3", "Pie"},
      // Field 11 is the rest of the line, commas, quotes and blanks included.
      {"00012,002,K,,U,1,2,3,4,5, a,\"b\",c ", 12, "002", "K", "", "U", "1", 1, 2, 3, 4, "5",
       " a,\"b\",c "},
      // Blanks before an item are skipped; a quoted item runs to its quote.
      {"  00012,  002,\"A,B\" x,  ,  C D,-3,+4,5x,,7,t", 12, "002", "A,B", "", "C D", "-3", -3, 4,
       5, 0, "7", "t"},
      {"00012,002,\"unclosed", 12, "002", "unclosed", "", "", "", 0, 0, 0, 0, "", ""},
      {"", 0, "", "", "", "", "", 0, 0, 0, 0, "", ""},
      {"00001,001,T\xB3U,a\xBA"
       "b,SMITH\xB3 \xBAJJ\xBA,1,1,1,1,3,Salt\xB3 pepper",
       1, "001", "T,U", "a\"b", "SMITH, \"JJ\"", "1", 1, 1, 1, 1, "3", "Salt, pepper"},
  };
  for (const auto& c : kCases) {
    const RequestRecord record = ParseRequestRecord(c.line);
    EXPECT_EQ(record.message_number, c.message) << c.line;
    EXPECT_EQ(record.database, c.database) << c.line;
    EXPECT_EQ(record.to_name, c.to_name) << c.line;
    EXPECT_EQ(record.requester_address, c.requester) << c.line;
    EXPECT_EQ(record.from_name, c.from_name) << c.line;
    EXPECT_EQ(record.zone_text, c.zone_text) << c.line;
    EXPECT_EQ(record.zone, c.zone) << c.line;
    EXPECT_EQ(record.net, c.net) << c.line;
    EXPECT_EQ(record.node, c.node) << c.line;
    EXPECT_EQ(record.point, c.point) << c.line;
    EXPECT_EQ(record.code_text, c.code) << c.line;
    EXPECT_EQ(record.request_text, c.text) << c.line;
  }
}

// The to-name a gateway asked for rides in the requester field, after the
// Internet address and one blank; without one the field is the address
// alone, and ordinary mail leaves it empty, as every record was before.
TEST(WorkFileTest, RequesterFieldCarriesTheGatewaysToName) {
  const struct {
    const char* name;
    std::string requester, reply_to_name;
    std::string line;
  } kCases[] = {
      {"ordinary mail", "", "", "00007,001,KOBUSERVE,,SOME USER,9,990,5,0,3,Pie\r\n"},
      {"gateway without a name", "pat@example.org", "",
       "00007,001,KOBUSERVE,pat@example.org,SOME USER,9,990,5,0,3,Pie\r\n"},
      {"gateway with its magic name", "pat@example.org", "UUCP",
       "00007,001,KOBUSERVE,pat@example.org UUCP,SOME USER,9,990,5,0,3,Pie\r\n"},
      {"a name of two words with a comma", "pat@example.org", "Mail, Gate",
       "00007,001,KOBUSERVE,pat@example.org Mail\xB3 Gate,SOME USER,9,990,5,0,3,Pie\r\n"},
  };
  for (const auto& c : kCases) {
    RequestRecord record = Record(7, "001", "3", "Pie");
    record.requester_address = c.requester;
    record.reply_to_name = c.reply_to_name;
    EXPECT_EQ(FormatRequestRecord(record), c.line) << c.name;
    // Reads the expected line, not the one just formatted, so an error made alike in both
    // directions cannot cancel out.
    const RequestRecord read = ParseRequestRecord(c.line);
    EXPECT_EQ(read.requester_address, c.requester) << c.name;
    EXPECT_EQ(read.reply_to_name, c.reply_to_name) << c.name;
    EXPECT_EQ(read.from_name, "SOME USER") << c.name;
    EXPECT_EQ(read.request_text, "Pie") << c.name;
  }
}

// Each name holds a comma, and to_name opens with a double quote, which written as it is would
// start a quoted item and swallow the fields after it.
TEST(WorkFileTest, CraftedNamesCannotShiftTheFields) {
  RequestRecord record = Record(9, "001", "3", "Pie, \"hot\"");
  record.to_name = "\"KOBU,SERVE";
  record.requester_address = "x,y@example.com";
  record.from_name = "A, B \"C\"";
  const RequestRecord read = ParseRequestRecord(FormatRequestRecord(record));
  EXPECT_EQ(read.to_name, record.to_name);
  EXPECT_EQ(read.requester_address, record.requester_address);
  EXPECT_EQ(read.from_name, record.from_name);
  // The number fields lie behind all three names, so one stray comma before them would show up
  // here as a shifted text.
  EXPECT_EQ(read.zone_text, "9");
  EXPECT_EQ(read.net_text, "990");
  EXPECT_EQ(read.node_text, "5");
  EXPECT_EQ(read.point_text, "0");
  EXPECT_EQ(read.code_text, "3");
  EXPECT_EQ(read.request_text, record.request_text);
}

TEST(WorkFileTest, CloseWritesOneLinePerRecordInTheOrderAppended) {
  ScopedTempDir dir;
  const std::filesystem::path work_file = dir / std::string(kWorkFileName);
  WorkFileWriter writer(HostFileSystem(), work_file);
  // Appending no records is allowed and must leave no line behind, not even an empty one.
  writer.Append({});
  const RequestRecord first[] = {Record(7, "001", "3", "Pie"), Record(7, "001", "0", "HELP")};
  writer.Append(first);
  const RequestRecord second[] = {Record(9, "002", "2", "DESSERTS")};
  writer.Append(second);
  // These few lines are far less than a block, so the file is complete on disk only after the
  // close.
  writer.Close();
  EXPECT_EQ(dir.Read("KOBU_E.SMA"),
            "00007,001,KOBUSERVE,,SOME USER,9,990,5,0,3,Pie\r\n"
            "00007,001,KOBUSERVE,,SOME USER,9,990,5,0,0,HELP\r\n"
            "00009,002,KOBUSERVE,,SOME USER,9,990,5,0,2,DESSERTS\r\n");
}

// An empty Append does not create the file and neither does Close. The sort step then takes the
// missing file as nothing to do.
TEST(WorkFileTest, NoRecordsMakeNoFile) {
  ScopedTempDir dir;
  WorkFileWriter writer(HostFileSystem(), dir / std::string(kWorkFileName));
  writer.Append({});
  writer.Close();
  EXPECT_FALSE(dir.Exists("KOBU_E.SMA"));
}

TEST(WorkFileTest, ManyRecordsAreWrittenInBlocksBeforeTheClose) {
  // A scan of many requests holds no more than a block of lines in memory.
  ScopedTempDir dir;
  WorkFileWriter writer(HostFileSystem(), dir / std::string(kWorkFileName));
  const std::string line = "00007,001,KOBUSERVE,,SOME USER,9,990,5,0,3,Pie\r\n";
  // A line is 48 bytes, so this gives 21846 lines and 1048608 bytes, 32 more than 1 MiB: the last
  // Append is the one that passes the block size.
  const std::size_t lines = (std::size_t{1} << 20) / line.size() + 1;  // just over 1 MiB
  for (std::size_t i = 0; i < lines; ++i) writer.Append(std::vector{Record(7, "001", "3", "Pie")});
  // Checked before the close: the file must already exist and hold all lines so far, the one that
  // filled the block included.
  ASSERT_TRUE(dir.Exists("KOBU_E.SMA"));
  EXPECT_EQ(dir.Read("KOBU_E.SMA").size(), lines * line.size());
  writer.Append(std::vector{Record(9, "002", "0", "HELP")});
  writer.Close();
  const std::string content = dir.Read("KOBU_E.SMA");
  // The HELP line has one letter more than the Pie line, hence 49 bytes. The close adds what is
  // still held and writes nothing twice.
  EXPECT_EQ(content.size(), lines * line.size() + 49);
  EXPECT_TRUE(content.ends_with("00009,002,KOBUSERVE,,SOME USER,9,990,5,0,0,HELP\r\n"));
}

TEST(WorkFileTest, NothingToSortEndsTheRun) {
  ScopedTempDir dir;
  // The round without a file has to come first, since the second one creates it in the same
  // directory.
  for (bool present : {false, true}) {
    if (present) dir.Write("KOBU_E.SMA", "");
    RecordingConsole console;
    EXPECT_FALSE(SortWorkFile(HostFileSystem(), dir / "KOBU_E.SMA", console)) << present;
    EXPECT_EQ(console.text(), "\nNone to KOBUSERVE_Enhanced\n\n\n") << present;
    // The sort neither creates a missing file nor removes an empty one.
    EXPECT_EQ(dir.Exists("KOBU_E.SMA"), present);
  }
}

TEST(WorkFileTest, SortGroupsMessagesThenDatabaseCodeAndText) {
  ScopedTempDir dir;
  const std::filesystem::path work_file = dir / "KOBU_E.SMA";
  WorkFileWriter writer(HostFileSystem(), work_file);
  // Appended out of order in message, database and code, so each of these keys has to move a
  // record. Message 9 has two databases, and its database 002 has two codes.
  for (const RequestRecord& record :
       {Record(12, "001", "3", "Cake"), Record(7, "001", "3", "Pie"), Record(7, "001", "0", "HELP"),
        Record(9, "002", "3", "Tart"), Record(9, "002", "2", "DESSERTS"),
        Record(9, "001", "0", "HELP")}) {
    writer.Append(std::span(&record, 1));
  }
  writer.Close();
  RecordingConsole console;
  EXPECT_TRUE(SortWorkFile(HostFileSystem(), work_file, console));
  EXPECT_EQ(console.text(), "\nSorting work file ...\n\n\n");
  // The five-digit message number makes this the byte order of the lines too: 00012 follows 00009,
  // where 12 as text would come before 9.
  EXPECT_EQ(dir.Read("KOBU_E.SMA"),
            "00007,001,KOBUSERVE,,SOME USER,9,990,5,0,0,HELP\r\n"
            "00007,001,KOBUSERVE,,SOME USER,9,990,5,0,3,Pie\r\n"
            "00009,001,KOBUSERVE,,SOME USER,9,990,5,0,0,HELP\r\n"
            "00009,002,KOBUSERVE,,SOME USER,9,990,5,0,2,DESSERTS\r\n"
            "00009,002,KOBUSERVE,,SOME USER,9,990,5,0,3,Tart\r\n"
            "00012,001,KOBUSERVE,,SOME USER,9,990,5,0,3,Cake\r\n");
  // The sorted file replaced the old one: nothing else is left beside it.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

// Lines of random bytes are read without a crash; without double quotes,
// field 11 is exactly what follows the tenth comma.
TEST(WorkFileTest, ParseRequestRecordTakesAnyBytes) {
  // The length is given because the alphabet ends in a zero byte, at which a plain C string would
  // stop. The comma stands in it three times so that random lines reach ten commas more often.
  const std::string kAlphabet = std::string(",,,\"  0123456789AZ\r\n\xB3\xBA\0", 23);
  // A fixed seed gives the same 5000 lines on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 5000; ++round) {
    std::string line;
    const int length = static_cast<int>(random() % 60);
    for (int i = 0; i < length; ++i) line += kAlphabet[random() % kAlphabet.size()];
    const RequestRecord record = ParseRequestRecord(line);
    // Inside a quoted item a comma does not separate, so counting commas says nothing about field
    // 11 here. Such lines have still been parsed above, which is their part of the test.
    if (line.find('"') != std::string::npos) continue;
    std::string_view rest = line;
    // One line end is taken off, LF first and then CR. Any further CR or LF belongs to the text
    // and must come back in field 11.
    if (!rest.empty() && rest.back() == '\n') rest.remove_suffix(1);
    if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
    std::size_t commas = 0;
    std::size_t at = 0;
    // `at` steps on after the comma is counted, so the loop stops just behind the tenth one.
    for (; at < rest.size() && commas < 10; ++at) commas += rest[at] == ',';
    const std::string expected = commas == 10 ? RestoreStandIns(rest.substr(at)) : "";
    EXPECT_EQ(record.request_text, expected) << line;
  }
}

}  // namespace
}  // namespace kobu
