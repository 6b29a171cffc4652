/*
 * Lays out a working directory full of requests and boils the replies of a robot run down to texts
 * that can be counted and compared. MakeRequestCorpus builds the input in a scratch directory and
 * returns it as a FileTree, which WriteFileTree can put down elsewhere. RepliesBetween turns two
 * snapshots into a ReplyCount, AddReplies sums such counts, and CompareReplies sets a sum against
 * the expected one. Names and marks are read straight from the message bytes at the fixed offsets
 * below, so a change of the layout reaches nearly all of these functions.
 */
#include "support/request_corpus.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "common/mealmaster_writer.h"
#include "common/recipe.h"
#include "support/host_file_system.h"
#include "support/message_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kobu::testing {

namespace {

namespace fs = std::filesystem;

// The address here must agree with kCorpusOwnAddressText and with the 250, 101 passed to
// NetmailHeader in MakeRequestCorpus. The 5 is the limit of requests per message that case 10 of
// RequestBody goes over.
constexpr std::string_view kConfig =
    "2,250,101,0\r\n"
    ".\\KOBU_E.LOG\r\n"
    ".\\KOBU_E.LNG\r\n"
    ".\\NETMAIL\\\r\n"
    "99,5\r\n"
    "Test BBS\r\nSam\r\nSysop\r\n\"\"\r\n"
    "1\r\n"
    ".\\DB\\COOKING\\,COOKING,Everyday recipes,Y,Y\r\n";

// The text fields lie back to back: the names at 0 and 36, the subject from 72 to 143, the date
// and time from 144 to 163.
constexpr std::size_t kHeaderSize = 190;
constexpr std::size_t kDateTimeOffset = 144;
constexpr std::size_t kDateTimeSize = 20;
constexpr std::size_t kFromNameOffset = 0;
constexpr std::size_t kToNameOffset = 36;
constexpr std::size_t kNameSize = 36;
constexpr std::size_t kAttributeLow = 186;
// A mask, not a bit number: the value 4 selects bit 2 of the byte at kAttributeLow.
constexpr char kReceivedBit = 4;

// Makes ten numbered recipes of each of the six dishes; i = 13 gives "Chicken Soup 3" (13 % 6 = 1,
// 13 / 6 + 1 = 3). RequestBody asks for numbers 1 to 10, so its requests by title find a recipe
// unless they are meant to miss.
std::vector<Recipe> CorpusRecipes() {
  const char* const kDishes[] = {"Apple Pie",   "Chicken Soup", "Rye Bread",
                                 "Green Salad", "Beef Stew",    "Plum Cake"};
  const char* const kCategories[] = {"Pies", "Soups", "Breads", "Salads", "Main dish", "Cakes"};
  std::vector<Recipe> recipes;
  for (int i = 0; i < 60; ++i) {
    Recipe recipe;
    recipe.title = std::string(kDishes[i % 6]) + " " + std::to_string(i / 6 + 1);
    // Six is even, so a dish keeps the same second category throughout: pies, breads and stews are
    // in Favorites, the others in Everyday.
    recipe.categories = {kCategories[i % 6], i % 2 == 0 ? "Favorites" : "Everyday"};
    recipe.yield = 4;
    recipe.yield_unit = "servings";
    recipe.ingredients = {{2.0, "c ", "flour"}, {1.0, "ts", "salt"}};
    recipe.directions = {"Mix everything.",
                         "Cook it until done, number " + std::to_string(i) + "."};
    recipes.push_back(recipe);
  }
  return recipes;
}

// The body of request message i: the kinds in turn.
std::string RequestBody(int i) {
  // A corpus needs at least 12 requests to hold every kind. The number i % 10 + 1 varies the title
  // as the kinds come round: i = 2 asks for Apple Pie 3, i = 14 for Apple Pie 5.
  switch (i % 12) {
    case 0:
      return "HELP\r";
    case 1:
      return "DBLIST\r";
    case 2:
      return "USE: COOKING\rGET: Apple Pie " + std::to_string(i % 10 + 1) + "\r";
    case 3:
      return "GET: Chicken Soup " + std::to_string(i % 10 + 1) + "\r";
    case 4:
      return "GET: No Such Dish\r";
    case 5:
      return "ALL: pie\r";
    case 6:
      return "CAT: soups\r";
    case 7:
      return "TITLES\r";
    case 8:
      return "CATEGORIES\r";
    case 9:
      return "Hello robot, what can you do?\r";
    case 10: {
      std::string body;  // seven requests: two over the limit of five
      for (int k = 1; k <= 7; ++k) body += "GET: Rye Bread " + std::to_string(k) + "\r";
      return body;
    }
    default:
      return "HELP\rDBLIST\rGET: Beef Stew 2\r";
  }
}

// The name ties a reply to its request, so it has to differ for each i. Request 0 is the file
// 2.msg and comes from USER 1000.
std::string RequesterName(int i) { return "USER " + std::to_string(1000 + i); }

// Cuts a fixed-width field at its first NUL. A text that fills the whole width has none and comes
// back entire. The offset must not lie past the end of `bytes`, or substr throws.
std::string Field(std::string_view bytes, std::size_t offset, std::size_t size) {
  std::string field(bytes.substr(offset, size));
  return field.substr(0, field.find('\0'));
}

}  // namespace

FileTree MakeRequestCorpus(int requests, const fs::path& maintenance_program) {
  ScopedTempDir scratch;
  scratch.Write("KOBU_E.CFG", kConfig);
  std::ifstream in(fs::path(KOBU_SOURCE_DIR) / "examples" / "KOBU_E.LNG", std::ios::binary);
  scratch.Write("KOBU_E.LNG",
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  fs::create_directories(scratch / "db/cooking");
  AppendRecipes(HostFileSystem(), scratch / "db/cooking", CorpusRecipes());
  // The configuration, the language file and the recipes have to be in place before this run,
  // which works in the scratch directory and finds them by relative path.
  RunProgram(maintenance_program, {".\\KOBU_E.CFG"}, scratch.path());
  // The corpus starts without the log of this set-up run. No error arises if there is no such
  // file.
  fs::remove(scratch / "KOBU_E.LOG");
  // A message to somebody else takes number 1, which lets UnmarkedRequests show that it counts
  // only those addressed to KOBUSERVE.
  scratch.Write("netmail/1.msg",
                MessageFileBytes(NetmailHeader("SYSOP", "A FRIEND", 250, 101), "Hello\r"));
  for (int i = 0; i < requests; ++i) {
    scratch.Write(
        "netmail/" + std::to_string(kCorpusFirstRequest + i) + ".msg",
        MessageFileBytes(NetmailHeader("KOBUSERVE", RequesterName(i), 250, 101), RequestBody(i)));
  }
  return SnapshotFiles(scratch.path());
}

// Replaces files that exist under the same path but leaves others below `root` alone, so a clean
// start needs an empty directory.
void WriteFileTree(const fs::path& root, const FileTree& tree) {
  for (const auto& [path, content] : tree) {
    fs::create_directories((root / path).parent_path());
    std::ofstream out(root / path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
}

bool FullRobustnessTest() {
  const char* full = std::getenv("KOBU_FULL_KILL_TEST");
  return full != nullptr && std::string_view(full) == "1";
}

std::string ComparableReply(std::string_view reply) {
  std::string result(reply);
  // Too short to hold a header: returned unchanged, so a cut-off file still shows up as a
  // difference.
  if (result.size() < kHeaderSize) return result;
  std::fill_n(result.begin() + kDateTimeOffset, kDateTimeSize, '\0');
  const std::size_t msgid = result.find("\x01MSGID: ", kHeaderSize);
  if (msgid != std::string::npos) {
    const std::size_t end = result.find("\r\n", msgid);
    // The serial is what follows the last blank of the MSGID line: "2:250/101 3f0a9c1e" becomes
    // "2:250/101 serial". Without a line end rfind searches from the end of the text, which is why
    // `end` is tested before the result is used.
    const std::size_t blank = result.rfind(' ', end);
    if (end != std::string::npos && blank != std::string::npos && blank > msgid) {
      result.replace(blank + 1, end - blank - 1, "serial");
    }
  }
  return result;
}

ReplyCount RepliesBetween(const FileTree& before, const FileTree& after) {
  ReplyCount count;
  for (const std::string& path : NewReplies(before, after)) {
    // Replies that differ only in date or serial fall on the same key and raise its count.
    ++count[ComparableReply(after.at(path))];
  }
  return count;
}

void AddReplies(ReplyCount& total, const ReplyCount& more) {
  for (const auto& [reply, n] : more) total[reply] += n;
}

std::vector<std::string> CompareReplies(const ReplyCount& expected, const ReplyCount& answered,
                                        int& extra) {
  std::vector<std::string> problems;
  // Only surplus copies of expected replies go into `extra`: expected once and found three times
  // adds 2. A shortfall gives one problem however many copies are missing, and an unknown reply is
  // a problem, not an extra.
  extra = 0;
  for (const auto& [reply, n] : expected) {
    auto found = answered.find(reply);
    const int got = found == answered.end() ? 0 : found->second;
    if (got < n) {
      problems.push_back("missing reply to " + Field(reply, kToNameOffset, kNameSize) + ": " +
                         Field(reply, 72, 72));
    }
    extra += std::max(0, got - n);
  }
  for (const auto& [reply, n] : answered) {
    if (!expected.contains(reply)) {
      problems.push_back("unexpected reply to " + Field(reply, kToNameOffset, kNameSize) + ": " +
                         Field(reply, 72, 72));
    }
  }
  return problems;
}

std::vector<std::string> HalfWrittenReplies(const FileTree& before, const FileTree& after) {
  std::vector<std::string> problems;
  for (const std::string& path : NewReplies(before, after)) {
    // An empty defect text means the reply is whole.
    const std::string defect = ReplyDefect(after.at(path), kCorpusOwnAddressText);
    if (!defect.empty()) problems.push_back(path + ": " + defect);
  }
  return problems;
}

std::vector<std::string> UnmarkedRequests(const FileTree& tree) {
  std::vector<std::string> unmarked;
  for (const auto& [path, content] : tree) {
    const std::optional<int> number = MessageNumberOf(path);
    // Files without a message number are passed over, as are those too short to hold the attribute
    // byte read below.
    if (!number || content.size() < kHeaderSize) continue;
    if (Field(content, kToNameOffset, kNameSize) != "KOBUSERVE") continue;
    if ((content[kAttributeLow] & kReceivedBit) == 0) unmarked.push_back(path);
  }
  return unmarked;
}

std::set<std::string> RequestersOf(const FileTree& tree, const std::vector<std::string>& paths) {
  std::set<std::string> requesters;
  for (const std::string& path : paths) {
    auto it = tree.find(path);
    // Paths that `tree` lacks are skipped without notice.
    if (it != tree.end()) requesters.insert(Field(it->second, kFromNameOffset, kNameSize));
  }
  return requesters;
}

int RepliesTo(const ReplyCount& replies, const std::set<std::string>& requesters) {
  int count = 0;
  for (const auto& [reply, n] : replies) {
    // The sender of a request is the addressee of its reply, so names from RequestersOf match the
    // to-field here.
    if (requesters.contains(Field(reply, kToNameOffset, kNameSize))) count += n;
  }
  return count;
}

std::set<std::string> RepeatedRequesters(const ReplyCount& expected, const ReplyCount& answered) {
  std::set<std::string> repeated;
  for (const auto& [reply, n] : answered) {
    auto found = expected.find(reply);
    // Replies that were not expected at all are left out here; CompareReplies reports those.
    if (found != expected.end() && n > found->second) {
      repeated.insert(Field(reply, kToNameOffset, kNameSize));
    }
  }
  return repeated;
}

}  // namespace kobu::testing
