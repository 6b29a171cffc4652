// Bad inputs run through the real request processor, each in a fresh
// directory: damaged message files, a language file cut short, broken
// configurations and count files, a missing netmail directory, a disk that
// fills up. Every case has the one outcome it must have (a fatal error with
// its number on the console and in "KOBU_E.ERR", a message skipped with its
// console line, or the replies written), and in every case nothing is lost:
// the files there before are unchanged except the Received bit of the
// messages taken, no file appears but the work files, the replies, the
// activity log and "KOBU_E.ERR", and no reply is left half written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/mealmaster_writer.h"
#include "common/recipe.h"
#include "common/stored_message.h"
#include "processor/room_to_answer.h"
#include "support/host_file_system.h"
#include "support/message_files.h"
#include "support/run_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOwnAddressText = "(2:250/101.0)";
constexpr std::string_view kDatabaseLines =
    "1\r\n"
    ".\\DB\\COOKING\\,COOKING,Everyday recipes,Y,Y\r\n";

// The configuration of every case unless the case replaces it.
std::string ConfigText(std::string_view limits = "5,5",
                       std::string_view database_lines = kDatabaseLines) {
  return "2,250,101,0 ; our address\r\n"
         ".\\KOBU_E.LOG\r\n"
         ".\\KOBU_E.LNG\r\n"
         ".\\NETMAIL\\\r\n" +
         std::string(limits) +
         "\r\n"
         "Test BBS\r\nSam\r\nSysop\r\n\"\"\r\n" +
         std::string(database_lines);
}

std::string SampleLanguageFile() {
  std::ifstream in(fs::path(KOBU_SOURCE_DIR) / "examples" / "KOBU_E.LNG", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<Recipe> SampleRecipes() {
  Recipe pie;
  pie.title = "Apple Pie";
  pie.categories = {"Desserts", "Pies"};
  pie.yield = 8;
  pie.yield_unit = "servings";
  pie.ingredients = {{2.0f, "c ", "flour"}, {6.0f, "  ", "apples"}};
  pie.directions = {"Make the crust.", "Fill it with apples and bake."};
  Recipe soup;
  soup.title = "Chicken Soup";
  soup.categories = {"Soups"};
  soup.yield = 4;
  soup.ingredients = {{1.0f, "  ", "chicken"}};
  soup.directions = {"Simmer for two hours."};
  return {pie, soup};
}

// A robot request: to KOBUSERVE at our net and node, from 250/99, not yet
// received.
std::string RequestBytes(std::string_view from, std::string_view body) {
  return MessageFileBytes(NetmailHeader("KOBUSERVE", from, 250, 101), body);
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(generator));
  return bytes;
}

// The files of one case: the standard setup (configuration, the sample
// language file, a database with its count files, a netmail directory
// holding one message taken before), which the case then changes.
class CaseFiles {
 public:
  CaseFiles() {
    Write("KOBU_E.CFG", ConfigText());
    Write("KOBU_E.LNG", SampleLanguageFile());
    fs::create_directories(dir_ / "db/cooking");
    AppendRecipes(HostFileSystem(), dir_ / "db/cooking", SampleRecipes());
    Write("db/cooking/KOBU_ET.MAX", "2\r\n");
    Write("db/cooking/KOBU_EC.MAX", "3\r\n");
    // A request a run before has taken: it is never taken again, nor
    // answered, nor changed.
    MessageHeader taken_before = NetmailHeader("KOBUSERVE", "Old Requester", 250, 101);
    taken_before.attribute |= kAttributeReceived;
    Write("netmail/1.msg", MessageFileBytes(taken_before, "HELP\r"));
  }

  void Write(std::string_view name, std::string_view bytes) const { dir_.Write(name, bytes); }
  void Request(std::string_view name, std::string_view from, std::string_view body) const {
    Write("netmail/" + std::string(name), RequestBytes(from, body));
  }
  void Remove(std::string_view name) const { fs::remove_all(dir_ / name); }
  std::string Read(std::string_view name) const { return dir_.Read(name); }
  const ScopedTempDir& dir() const { return dir_; }

 private:
  ScopedTempDir dir_;
};

// What a case's own check gets to see after the run.
struct CaseRun {
  const CaseFiles& files;
  std::vector<std::string> replies;  // paths of the new replies, in number order
};

struct BadInputCase {
  const char* name;
  void (*setup)(const CaseFiles&);
  int exit_status = 0;
  // The fatal error the run must end with, as the handler writes it
  // (`Error 62 "input past end of file"`); nullptr for an ordinary end.
  const char* error_line = nullptr;
  std::vector<std::string> console_lines = {};   // whole lines the console must show
  std::vector<std::string> taken = {};           // messages the run answers and marks received
  std::vector<std::string> reply_subjects = {};  // of the replies written, in number order
  std::optional<rlim_t> file_size_limit = {};    // a full disk past this many bytes per file
  std::vector<std::string> arguments = {".\\KOBU_E.CFG", "/NOCAT"};
  void (*check)(const CaseRun&) = nullptr;  // what else this case must show
};

std::string Subject(const std::string& reply) {
  std::string field = reply.substr(72, 72);
  return field.substr(0, field.find('\0'));
}

bool ShowsLine(const std::string& output, const std::string& line) {
  return ("\n" + output).find("\n" + line + "\n") != std::string::npos;
}

// "mm-dd-yyyy hh:mm:ss" in shape.
bool IsDateAndTime(std::string_view text) {
  constexpr std::string_view kShape = "99-99-9999 99:99:99";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == '9' ? !digit : text[i] != kShape[i]) return false;
  }
  return true;
}

// The first `size` bytes of a robot request (its header is 190 bytes).
std::string ShortRequest(std::size_t size) {
  return RequestBytes("John Smith", "HELP\r").substr(0, size);
}

// Messages of 0, 1 and 189 bytes beside a request: skipped, not touched.
void ShortFileBesideARequest(const CaseFiles& files, std::size_t size) {
  files.Write("netmail/2.msg", ShortRequest(size));
  files.Request("3.msg", "John Smith", "HELP\r");
}

std::string NameOf36(std::string_view start, char fill) {
  std::string name(start);
  name.resize(36, fill);
  return name;
}

void NamesWithoutNul(const CaseFiles& files) {
  MessageHeader header = NetmailHeader(NameOf36("kobuserve, the robot", '#'),
                                       NameOf36("Smith, \"Jo\" Ann", '~'), 250, 101);
  header.subject = std::string(72, 's');
  files.Write("netmail/2.msg", MessageFileBytes(header, "HELP\r"));
}

void CheckNamesWithoutNul(const CaseRun& run) {
  ASSERT_EQ(run.replies.size(), 1u);
  const std::string reply = run.files.Read(run.replies[0]);
  // From the name the requester wrote to, to the requester, both in upper
  // case and filling their fields.
  EXPECT_EQ(reply.substr(0, 36), NameOf36("KOBUSERVE, THE ROBOT", '#'));
  EXPECT_EQ(reply.substr(36, 36), NameOf36("SMITH, \"JO\" ANN", '~'));
  EXPECT_NE(run.files.Read("KOBU_E.LOG")
                .find(NameOf36("SMITH, \"JO\" ANN", '~') +
                      " of (2:250/99.0) [01/01] requested: HELP\r\n"),
            std::string::npos);
}

// A MSGID whose address text is 70,000 characters long.
constexpr std::size_t kLongAddressSize = 70000;

void MsgidWithLongNumber(const CaseFiles& files) {
  std::string address = "2:250/99.";
  address.resize(kLongAddressSize, '9');
  files.Request("2.msg", "John Smith", "\x01MSGID: " + address + " 1a2b3c4d\rHELP\r");
}

void MsgidWithLongWord(const CaseFiles& files) {
  files.Request("2.msg", "John Smith",
                "\x01MSGID: " + std::string(kLongAddressSize, 'A') + " 1a2b3c4d\rHELP\r");
}

void CheckReplyGoesToTheHeaderAddress(const CaseRun& run) {
  ASSERT_EQ(run.replies.size(), 1u);
  // A MSGID word without "/" counts as no MSGID: the own zone (the header
  // leaves origZone 0), net and node of the header, point 0.
  EXPECT_EQ(
      run.files.Read(run.replies[0]).substr(190).rfind("\x01INTL 2:250/99.0 2:250/101.0 \r\n", 0),
      0u);
}

// 1 MB of body holding 5,000 commands: 1,000 each of USE:, GET:, ALL:, CAT:
// and TITLES, then filler lines.
constexpr std::size_t kMegabyte = 1 << 20;

void MegabyteWith5000Commands(const CaseFiles& files) {
  std::string body;
  for (int i = 0; i < 1000; ++i) {
    const std::string n = std::to_string(i);
    body += "USE: COOKING\rGET: Pie " + n + "\rALL: cake " + n + "\rCAT: soup " + n + "\rTITLES\r";
  }
  while (body.size() < kMegabyte) body += std::string(63, 'x') + "\r";
  body.resize(kMegabyte);
  files.Request("2.msg", "John Smith", body);
}

// The sample language file cut in the middle of the help text.
void LanguageFileCut(const CaseFiles& files) {
  const std::string language = SampleLanguageFile();
  const std::size_t help = language.find("$HELPRESP");
  ASSERT_NE(help, std::string::npos);
  const std::size_t cut = language.find("HOW TO WRITE TO ME", help);
  ASSERT_NE(cut, std::string::npos);
  files.Write("KOBU_E.LNG", language.substr(0, cut + 7));
  files.Request("2.msg", "John Smith", "HELP\r");
}

// A title count line of bytes that are no number, with a token in it; the
// category count file is random bytes.
constexpr std::string_view kGarbageTitleCount = "\xff\xfe,\"%MAXR%\x01garbage\t";

void GarbageCountFiles(const CaseFiles& files) {
  files.Write("db/cooking/KOBU_ET.MAX", std::string(kGarbageTitleCount) + "\r\nsecond line\r\n");
  files.Write("db/cooking/KOBU_EC.MAX", RandomBytes(300, 7));
  files.Request("2.msg", "John Smith", "HELP\rDBLIST\r");
}

void CheckGarbageTitleCountInHelp(const CaseRun& run) {
  ASSERT_EQ(run.replies.size(), 2u);
  // %MAXR% is the first line of the count file, replaced once; the blank
  // after the token takes the place of the character it drops. Its control
  // byte 1 reaches the reply as "?", its TAB as it is.
  std::string shown(kGarbageTitleCount);
  std::replace(shown.begin(), shown.end(), '\x01', '?');
  EXPECT_NE(
      run.files.Read(run.replies[0]).find("the database in use holds " + shown + " recipes.\r\n"),
      std::string::npos);
}

// Two requesters: a database list (about 1 KB) and then a help text (about
// 3 KB) to write.
void ListThenHelp(const CaseFiles& files) {
  files.Request("2.msg", "Ann Lee", "DBLIST\r");
  files.Request("3.msg", "Bob Ray", "HELP\r");
}

void CheckTheLogTellsWhatWasAnswered(const CaseRun& run) {
  const std::string log = run.files.Read("KOBU_E.LOG");
  EXPECT_NE(log.find("ANN LEE of (2:250/99.0) [01/01] requested: DBLIST\r\n"), std::string::npos);
}

// "\r\n---------- mm-dd-yyyy KOBU_E 1.00\r\n"
constexpr std::size_t kRunHeaderSize = 2 + 11 + 10 + 1 + 6 + 1 + 4 + 2;

// An activity log of `size` bytes in whole lines, and a HELP request.
std::string OldLog(std::size_t size) { return std::string(size - 2, 'x') + "\r\n"; }
void LogOfSizeAndARequest(const CaseFiles& files, std::size_t size) {
  files.Write("KOBU_E.LOG", OldLog(size));
  files.Request("2.msg", "John Smith", "HELP\r");
}

void CheckTheLogIsAsBefore(const CaseRun& run) {
  EXPECT_EQ(run.files.Read("KOBU_E.LOG"), OldLog(4096 - 6));
}

void CheckTheLogEndsWithTheRunHeader(const CaseRun& run) {
  const std::string log = run.files.Read("KOBU_E.LOG");
  const std::size_t old_size = 4096 - kRunHeaderSize - 10;
  ASSERT_EQ(log.size(), old_size + kRunHeaderSize);
  EXPECT_EQ(log.substr(0, old_size), OldLog(old_size));
  EXPECT_EQ(log.substr(old_size, 13), "\r\n---------- ");
  EXPECT_TRUE(log.ends_with(" KOBU_E 1.00\r\n")) << log.substr(old_size);
}

// An INDEX.MME one byte short of its first record (which is never a
// recipe): the database holds no recipes.
void IndexOf633Bytes(const CaseFiles& files) {
  files.Write("db/cooking/INDEX.MME", files.Read("db/cooking/INDEX.MME").substr(0, 633));
  files.Request("2.msg", "John Smith", "GET: Apple Pie\rCAT: desserts\r");
}

// Apple Pie (INDEX.MME record 2) with its first ingredient slot and its
// first direction slot (slot 100) pointing far past the end of INGRED.MME
// and DIRECT.MME: a recipe of a damaged database, which is never mailed
// without some of its lines, so it is not found.
void SlotPointersPastTheEnd(const CaseFiles& files) {
  std::string index = files.Read("db/cooking/INDEX.MME");
  const std::size_t record = 634;  // record 2
  const std::size_t slot_table = record + 234;
  index.replace(slot_table, 4, std::string("\xff\xff\x00\x00", 4));  // slot 1: record 65536
  index.replace(slot_table + 4 * 99, 4, std::string("\xff\xff\xff\x00", 4));  // slot 100
  files.Write("db/cooking/INDEX.MME", index);
  files.Request("2.msg", "John Smith", "GET: Apple Pie\r");
}

void CheckRecipeWithoutTheLostLines(const CaseRun& run) {
  ASSERT_EQ(run.replies.size(), 1u);
  const std::string reply = run.files.Read(run.replies[0]);
  // None of its lines, not even those that are there, and no title.
  EXPECT_EQ(reply.find("    Title: APPLE PIE\r\n"), std::string::npos) << reply;
  EXPECT_EQ(reply.find(" apples\r\n"), std::string::npos) << reply;
  EXPECT_EQ(reply.find("Fill it with apples and bake.\r\n"), std::string::npos) << reply;
  EXPECT_NE(reply.find("I found nothing for your request Apple Pie"), std::string::npos) << reply;
}

const std::string kFound2 = "Found 2 Messages, and . 1 requests";
const std::string kFound3 = "Found 3 Messages, and . 1 requests";
const std::string kNone = "None to KOBUSERVE_Enhanced";
const std::string kHelpSubject = "KOBUSERVE - HELP!";
const std::string kFallbackSubject = "No valid instruction found!";
const std::string kShortNotice =
    "Skipped, shorter than a message header (left untouched): .\\NETMAIL\\2.msg";

const BadInputCase kCases[] = {
    {.name = "EmptyMessageFile",
     .setup = [](const CaseFiles& f) { ShortFileBesideARequest(f, 0); },
     .console_lines = {kFound3, kShortNotice},
     .taken = {"netmail/3.msg"},
     .reply_subjects = {kHelpSubject}},
    {.name = "MessageFileOfOneByte",
     .setup = [](const CaseFiles& f) { ShortFileBesideARequest(f, 1); },
     .console_lines = {kFound3, kShortNotice},
     .taken = {"netmail/3.msg"},
     .reply_subjects = {kHelpSubject}},
    {.name = "MessageFileOf189Bytes",
     .setup = [](const CaseFiles& f) { ShortFileBesideARequest(f, 189); },
     .console_lines = {kFound3, kShortNotice},
     .taken = {"netmail/3.msg"},
     .reply_subjects = {kHelpSubject}},
    {.name = "MessageFileOf190Bytes",
     .setup = [](const CaseFiles& f) { f.Write("netmail/2.msg", ShortRequest(190)); },
     .console_lines = {kFound2},
     .taken = {"netmail/2.msg"},
     .reply_subjects = {kFallbackSubject}},
    {.name = "BodyOfRandomBytes",
     .setup = [](const CaseFiles& f) { f.Request("2.msg", "John Smith", RandomBytes(65536, 1)); },
     .console_lines = {kFound2},
     .taken = {"netmail/2.msg"},
     .reply_subjects = {kFallbackSubject}},
    {.name = "NamesWithoutNul",
     .setup = NamesWithoutNul,
     .console_lines = {kFound2},
     .taken = {"netmail/2.msg"},
     .reply_subjects = {kHelpSubject},
     .check = CheckNamesWithoutNul},
    {.name = "MsgidWith70000DigitAddress",
     .setup = MsgidWithLongNumber,
     .console_lines = {"Found 2 Messages, and . 0 requests",
                       "Not answered, reply address out of range: .\\NETMAIL\\2.msg", kNone},
     .taken = {"netmail/2.msg"}},
    {.name = "MsgidWith70000LetterAddress",
     .setup = MsgidWithLongWord,
     .console_lines = {kFound2},
     .taken = {"netmail/2.msg"},
     .reply_subjects = {kHelpSubject},
     .check = CheckReplyGoesToTheHeaderAddress},
    // The 1,000 USE: records sort first; five are answered (USE: writes no
    // reply), the sixth gets the notice and the rest are passed over.
    {.name = "MegabyteBodyWith5000Commands",
     .setup = MegabyteWith5000Commands,
     .console_lines = {"Found 2 Messages, and . 5000 requests",
                       "PROCESSING[exceeds max requests/message]",
                       "Processed 5 request(s) to KOBUSERVE_Enhanced"},
     .taken = {"netmail/2.msg"},
     .reply_subjects = {"[req:06] COOKING"}},
    {.name = "LanguageFileCutInsideATextEntry",
     .setup = LanguageFileCut,
     .exit_status = 1,
     .error_line = "Error 62 \"input past end of file\"",
     .console_lines = {"Path: .\\KOBU_E.LNG"}},
    {.name = "ConfigurationWithoutDatabases",
     .setup =
         [](const CaseFiles& f) {
           f.Write("KOBU_E.CFG", ConfigText("5,5", "0\r\n"));
           f.Request("2.msg", "John Smith", "HELP\r");
         },
     .exit_status = 1,
     .error_line = "Error 9 \"subscript out of range\"",
     .console_lines = {"Path: .\\KOBU_E.CFG"}},
    {.name = "DatabaseCountBeyondTheLines",
     .setup =
         [](const CaseFiles& f) {
           f.Write("KOBU_E.CFG",
                   ConfigText("5,5", "3\r\n.\\DB\\COOKING\\,COOKING,Everyday recipes,Y,Y\r\n"));
           f.Request("2.msg", "John Smith", "HELP\r");
         },
     .exit_status = 1,
     .error_line = "Error 62 \"input past end of file\""},
    // With limits below 1 the first request of every requester is already
    // over both: the notice for too many requests wins.
    {.name = "LimitsOfZero",
     .setup =
         [](const CaseFiles& f) {
           f.Write("KOBU_E.CFG", ConfigText("0,0"));
           f.Request("2.msg", "John Smith", "HELP\rDBLIST\r");
         },
     .console_lines = {"PROCESSING[exceeds max requests/message]",
                       "Processed 0 request(s) to KOBUSERVE_Enhanced"},
     .taken = {"netmail/2.msg"},
     .reply_subjects = {"[req:01] HELP"}},
    {.name = "LimitsOfMinusOne",
     .setup =
         [](const CaseFiles& f) {
           f.Write("KOBU_E.CFG", ConfigText("-1,-1"));
           f.Request("2.msg", "John Smith", "HELP\rDBLIST\r");
           f.Request("3.msg", "Ann Lee", "DBLIST\r");
         },
     .console_lines = {"Processed 0 request(s) to KOBUSERVE_Enhanced"},
     .taken = {"netmail/2.msg", "netmail/3.msg"},
     .reply_subjects = {"[req:01] HELP", "[req:01] DBLIST"}},
    {.name = "NoMessagesPerRequester",
     .setup =
         [](const CaseFiles& f) {
           f.Write("KOBU_E.CFG", ConfigText("0,5"));
           f.Request("2.msg", "John Smith", "HELP\rDBLIST\r");
         },
     .console_lines = {"PROCESSING[exceeds max messages]"},
     .taken = {"netmail/2.msg"},
     .reply_subjects = {"[msg:01] HELP"}},
    {.name = "CountFilesWithGarbage",
     .setup = GarbageCountFiles,
     .taken = {"netmail/2.msg"},
     .reply_subjects = {kHelpSubject, "DBLIST"},
     .check = CheckGarbageTitleCountInHelp},
    {.name = "EmptyCountFile",
     .setup =
         [](const CaseFiles& f) {
           f.Write("db/cooking/KOBU_EC.MAX", "");
           f.Request("2.msg", "John Smith", "HELP\r");
         },
     .exit_status = 1,
     .error_line = "Error 62 \"input past end of file\"",
     .console_lines = {"Path: ./DB/COOKING/KOBU_Ec.MAX"}},
    {.name = "MissingCountFile",
     .setup =
         [](const CaseFiles& f) {
           f.Remove("db/cooking/KOBU_ET.MAX");
           f.Request("2.msg", "John Smith", "HELP\r");
         },
     .exit_status = 1,
     .error_line = "Error 53 \"file not found\"",
     .console_lines = {"Path: ./DB/COOKING/KOBU_Et.MAX"}},
    {.name = "IndexOf633Bytes",
     .setup = IndexOf633Bytes,
     .taken = {"netmail/2.msg"},
     .reply_subjects = {"Can't Find: Apple Pie", "db: COOKING, DESSERTS"}},
    {.name = "SlotPointersPastTheEnd",
     .setup = SlotPointersPastTheEnd,
     .taken = {"netmail/2.msg"},
     .reply_subjects = {"Can't Find: Apple Pie"},
     .check = CheckRecipeWithoutTheLostLines},
    // A message numbered 32767 (to anyone) leaves no number for a reply:
    // the run ends before it marks anything, and says what to do.
    {.name = "HighestMessageNumberTaken",
     .setup =
         [](const CaseFiles& f) {
           f.Request("2.msg", "John Smith", "HELP\r");
           f.Write("netmail/32767.msg",
                   MessageFileBytes(NetmailHeader("SYSOP", "A Friend", 250, 101), "Hi\r"));
         },
     .exit_status = 1,
     .error_line = "Error 6 \"overflow\"",
     .console_lines = {std::string(kRenumberText)}},
    // A netmail directory that is not there is a wrong setup, never an
    // empty area: the run fails and names it as configured.
    {.name = "MissingNetmailDirectory",
     .setup = [](const CaseFiles& f) { f.Remove("netmail"); },
     .exit_status = 1,
     .error_line = "Error 76 \"path not found\"",
     .console_lines = {"Path: .\\NETMAIL\\"}},
    {.name = "NetmailDirectoryIsAFile",
     .setup =
         [](const CaseFiles& f) {
           f.Remove("netmail");
           f.Write("netmail", "not a directory");
         },
     .exit_status = 1,
     .error_line = "Error 76 \"path not found\"",
     .console_lines = {"Path: .\\NETMAIL\\"}},
    // The database list fits below the limit, the help text does not: the
    // first reply stays, the second is not left half written.
    // Only the message answered is marked received; the next run takes the
    // other one again.
    {.name = "DiskFullAtTheSecondReply",
     .setup = ListThenHelp,
     .exit_status = 1,
     .error_line = "Error 61 \"disk full\"",
     .taken = {"netmail/2.msg"},
     .reply_subjects = {"DBLIST"},
     .file_size_limit = 2048,
     .check = CheckTheLogTellsWhatWasAnswered},
    {.name = "DiskFullAtTheFirstReply",
     .setup = ListThenHelp,
     .exit_status = 1,
     .error_line = "Error 61 \"disk full\"",
     .taken = {},
     .file_size_limit = 512,
     .check = CheckTheLogTellsWhatWasAnswered},
    // The work file outgrows the limit while the scan queues 2,000
    // requests: nothing is answered, and the message is not marked, so the
    // next run takes it again.
    {.name = "DiskFullWhileQueueingRequests",
     .setup =
         [](const CaseFiles& f) {
           std::string body;
           for (int i = 0; i < 2000; ++i) body += "GET: Pie " + std::to_string(i) + "\r";
           f.Request("2.msg", "John Smith", body);
         },
     .exit_status = 1,
     .error_line = "Error 61 \"disk full\"",
     .taken = {},
     .file_size_limit = 16384},
    // An activity log already at the limit: its old lines stay, no reply
    // is written, the request stays for the next run.
    {.name = "DiskFullAtTheActivityLog",
     .setup =
         [](const CaseFiles& f) {
           std::string log;
           while (log.size() < 4096) log += "R           OLD LINE of (2:250/99.0) [01/01]\r\n";
           f.Write("KOBU_E.LOG", log);
           f.Request("2.msg", "John Smith", "HELP\r");
         },
     .exit_status = 1,
     .error_line = "Error 61 \"disk full\"",
     .taken = {},
     .file_size_limit = 4096},
    // The disk fills up in the middle of the run header, and in the middle
    // of the first request line: the part written is cut off again.
    {.name = "DiskFullInTheRunHeaderOfTheLog",
     .setup = [](const CaseFiles& f) { LogOfSizeAndARequest(f, 4096 - 6); },
     .exit_status = 1,
     .error_line = "Error 61 \"disk full\"",
     .file_size_limit = 4096,
     .check = CheckTheLogIsAsBefore},
    {.name = "DiskFullInARequestLineOfTheLog",
     .setup = [](const CaseFiles& f) { LogOfSizeAndARequest(f, 4096 - kRunHeaderSize - 10); },
     .exit_status = 1,
     .error_line = "Error 61 \"disk full\"",
     .file_size_limit = 4096,
     .check = CheckTheLogEndsWithTheRunHeader},
    // The debug report (it holds the language file, over 8 KB) does not
    // fit: the report of the run before stays, no part of the new one is
    // left, and the run ends before the scan.
    {.name = "DiskFullWhileWritingTheDebugReport",
     .setup =
         [](const CaseFiles& f) {
           f.Write("DEBUG.TXT", "the report of the run before\r\n");
           f.Request("2.msg", "John Smith", "HELP\r");
         },
     .exit_status = 1,
     .error_line = "Error 61 \"disk full\"",
     .file_size_limit = 4096,
     .arguments = {".\\KOBU_E.CFG", "/DEBUG"}},
};

void PrintTo(const BadInputCase& c, std::ostream* out) { *out << c.name; }

class BadInputTest : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInputTest, EndsAsItMustAndLosesNothing) {
  const BadInputCase& c = GetParam();
  CaseFiles files;
  c.setup(files);
  if (::testing::Test::HasFatalFailure()) return;
  const FileTree before = SnapshotFiles(files.dir().path());

  RunOptions options;
  options.kill_after_seconds = 30;
  options.file_size_limit = c.file_size_limit;
  const RunResult result = RunProgram(KOBU_E_PATH, c.arguments, files.dir().path(), options);
  ASSERT_FALSE(result.timed_out) << c.name;
  EXPECT_EQ(result.exit_status, c.exit_status) << c.name << "\n" << result.output;
  EXPECT_EQ(result.error_output, "") << c.name;

  for (const std::string& line : c.console_lines) {
    EXPECT_TRUE(ShowsLine(result.output, line)) << c.name << ": " << line << "\n" << result.output;
  }
  const FileTree after = SnapshotFiles(files.dir().path());
  if (c.error_line != nullptr) {
    EXPECT_TRUE(ShowsLine(result.output, std::string(c.error_line) + ", process aborted!"))
        << c.name << "\n"
        << result.output;
    ASSERT_TRUE(after.contains("KOBU_E.ERR")) << c.name;
    const std::string error_file = after.at("KOBU_E.ERR");
    const std::string start = std::string(c.error_line) + "!";
    ASSERT_TRUE(error_file.starts_with(start) && error_file.ends_with("\r\n")) << error_file;
    EXPECT_TRUE(IsDateAndTime(
        std::string_view(error_file).substr(start.size(), error_file.size() - start.size() - 2)))
        << c.name << ": " << error_file;
  } else {
    EXPECT_EQ(result.output.find("process aborted!"), std::string::npos) << c.name << "\n"
                                                                         << result.output;
    EXPECT_FALSE(after.contains("KOBU_E.ERR")) << c.name;
  }

  const std::set<std::string> taken(c.taken.begin(), c.taken.end());
  EXPECT_EQ(LostOrChanged(before, after, taken), std::vector<std::string>{}) << c.name;
  EXPECT_EQ(UnexpectedNewFiles(before, after), std::vector<std::string>{}) << c.name;

  CaseRun run{files, NewReplies(before, after)};
  std::vector<std::string> subjects;
  for (const std::string& reply : run.replies) {
    EXPECT_EQ(ReplyDefect(after.at(reply), kOwnAddressText), "") << c.name << ": " << reply;
    subjects.push_back(Subject(after.at(reply)));
  }
  EXPECT_EQ(subjects, c.reply_subjects) << c.name;
  if (c.check != nullptr) c.check(run);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BadInputCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace kobu::testing
