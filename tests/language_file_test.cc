/*
 * Checks how a language file's text becomes reply texts and command words, first on small files
 * built in memory, then on the sample file in examples. Most tests join lines with FileOf and pass
 * them to Load, or to LoadError where only the way the load ends matters. Loading takes two passes
 * over the same text: the first counts the lines of the text entries, the second fills
 * LanguageTexts using those counts, and several tests pin what happens when the passes disagree.
 * Others follow the texts onward into ApplyUserWords and LoadTimeSubstitution, or check how
 * TestLanguageFile settles on a file name.
 */
#include "processor/language_file.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "host/console.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "processor/command_words.h"
#include "processor/tokens.h"
#include "support/host_file_system.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::HostFileSystem;

using Lines = std::vector<std::string>;

// A language file of the given lines, each ended with CR LF.
std::string FileOf(std::initializer_list<std::string_view> lines) {
  // No separators are added here: a test writes its own "$---" lines, so that it can also leave
  // one out or put one in the wrong place.
  std::string content;
  for (std::string_view line : lines) {
    content += line;
    content += "\r\n";
  }
  return content;
}

// Drops the console output; tests that check the progress dots call LoadLanguageText with a
// console of their own.
LanguageTexts Load(const std::string& content) {
  RecordingConsole console;
  return LoadLanguageText(content, console);
}

// The error number that loading `content` ends with; -1 when it loads.
int LoadError(const std::string& content) {
  // Only FatalError is turned into a number. An exception of another type passes through and fails
  // the calling test, which the damage test further down relies on.
  try {
    Load(content);
  } catch (const FatalError& e) {
    return e.number();
  }
  return -1;
}

TEST(LanguageFileTest, LoadsValuesAndTextBlocks) {
  // An entry is a separator, a key line, a separator and the content, and the separator that
  // closes one entry opens the next. The header line stands before the first separator and so
  // belongs to no entry.
  const std::string content = FileOf({
      "My own header line, no entry yet",
      "$---",
      "$KOBUSERVE_USERNAME",
      "$---",
      "RECIPE ROBOT",
      "$---",
      "$CMD-GET:",
      "$---",
      "HOLE:",
      "$---",
      "$HELPRESP",
      "$---",
      "  Help line one  ",
      "",
      "Help line three",
      "$---",
      "$FAILED",
      "$---",
      "Nothing found.",
      "$---",
      "$EOF",
      "$---",
  });
  const LanguageTexts texts = Load(content);
  EXPECT_EQ(texts.robot_user_name, "RECIPE ROBOT");
  EXPECT_EQ(texts.user_words[kGetCode], "HOLE:");
  const ResponseText& help = texts.Block(TextKey::kHelpResp);
  EXPECT_TRUE(help.present);
  // Text lines are kept as written: the blanks at both ends and the empty line in the middle are
  // part of the reply.
  EXPECT_EQ(help.lines, (Lines{"  Help line one  ", "", "Help line three"}));
  EXPECT_EQ(texts.Block(TextKey::kFailed).lines, Lines{"Nothing found."});
  // A key that the file lacks is no error; its block stays not present and has no lines.
  EXPECT_FALSE(texts.Block(TextKey::kFound).present);
  EXPECT_TRUE(texts.Block(TextKey::kFound).lines.empty());
}

TEST(LanguageFileTest, ConsoleShowsOneDotPerEntryOnRow23) {
  // Two text entries and two value entries: the count pass sees the text
  // entries only, the load pass all four.
  const std::string content = FileOf({
      "$---", "$KOBUSERVE_USERNAME",
      "$---", "ROBOT",  //
      "$---", "$HELPRESP",
      "$---", "help",  //
      "$---", "$CMD-HELP",
      "$---", "HILFE",  //
      "$---", "$FOUND",
      "$---", "found",  //
      "$---", "$EOF",
      "$---",
  });
  RecordingConsole console;
  LoadLanguageText(content, console);
  // $HELPRESP and $FOUND give the two dots of the first pass; $KOBUSERVE_USERNAME and $CMD-HELP
  // bring the second pass to four. The $EOF entry adds a dot to neither.
  EXPECT_EQ(console.text(),
            "Reading Language File: ..\n" + std::string(37, ' ') + "\nLoading Language File: ....");
  EXPECT_EQ(console.CursorRow(), 23);
}

TEST(LanguageFileTest, LowerCaseKeyWithCommentIsRecognised) {
  // The key is found inside its line without regard to letter case, so blanks before it and a
  // remark after it do no harm.
  const std::string content =
      FileOf({"$---", "  $helpresp  <- the text of the help reply", "$---", "Hello", "$---"});
  EXPECT_EQ(Load(content).Block(TextKey::kHelpResp).lines, Lines{"Hello"});
}

TEST(LanguageFileTest, CategoriesKeySetsCommandSevenNotFive) {
  const std::string content = FileOf({"$---", "$CMD-CATEGORIES", "$---", "KATEGORIEN", "$---"});
  const LanguageTexts texts = Load(content);
  EXPECT_EQ(texts.user_words[kCategoriesCode], "KATEGORIEN");
  // Checking the neighbouring slot as well catches a key that is matched too loosely and sets the
  // wrong word or both.
  EXPECT_EQ(texts.user_words[kCatCode], "");
}

TEST(LanguageFileTest, EveryCommandKeySetsItsOwnWord) {
  std::string content;
  // Each round adds an entry without its closing separator, because the next round's first line
  // closes it: "word0" is ended by the "$---" that opens the entry of command 1.
  for (int i = 0; i < kCommandCount; ++i) {
    content += FileOf({"$---", "$CMD-" + std::string(kCommands[i].internal_word), "$---",
                       "word" + std::to_string(i)});
  }
  // Closes the last command's entry; without this line the load would end with error 62.
  content += FileOf({"$---"});
  const LanguageTexts texts = Load(content);
  for (int i = 0; i < kCommandCount; ++i) {
    // The words differ by index, so two keys that were mixed up would show here.
    EXPECT_EQ(texts.user_words[i], "word" + std::to_string(i)) << kCommands[i].internal_word;
  }
}

TEST(LanguageFileTest, ValueKeepsTrailingBlanks) {
  const std::string content = FileOf({"$---", "$CMD-GET:", "$---", " GIVE  ", "$---"});
  // Unlike the key line, the value line is not trimmed at either end.
  EXPECT_EQ(Load(content).user_words[kGetCode], " GIVE  ");
}

TEST(LanguageFileTest, FileWithoutCommandEntriesLeavesEveryUserWordEmpty) {
  const std::string content = FileOf(
      {"$---", "$KOBUSERVE_USERNAME", "$---", "ROBOT", "$---", "$HELPRESP", "$---", "h", "$---"});
  const LanguageTexts texts = Load(content);
  for (int i = 0; i < kCommandCount; ++i) EXPECT_EQ(texts.user_words[i], "") << i;
  CommandWordTable table = MakeCommandWordTable();
  // A word set beforehand shows that an empty user word is copied too, replacing what the table
  // held, while the internal words stay as they were.
  table[kHelpCode].user_word = "stale";
  ApplyUserWords(texts, table);
  for (int i = 0; i < kCommandCount; ++i) {
    EXPECT_EQ(table[i].user_word, "") << i;
    EXPECT_EQ(table[i].internal_word, kCommands[i].internal_word) << i;
  }
}

TEST(LanguageFileTest, ApplyUserWordsCopiesEveryWord) {
  LanguageTexts texts;
  for (int i = 0; i < kCommandCount; ++i) texts.user_words[i] = "w" + std::to_string(i);
  CommandWordTable table = MakeCommandWordTable();
  ApplyUserWords(texts, table);
  for (int i = 0; i < kCommandCount; ++i) EXPECT_EQ(table[i].user_word, texts.user_words[i]) << i;
}

TEST(LanguageFileTest, FileEndingAtSeparatorAfterTextEntryLoads) {
  // No $EOF entry is needed: the separator that closes the last entry may be the last line of the
  // file.
  const std::string content =
      FileOf({"$---", "$FOUND", "$---", "a", "b", "$---", "$FAILED", "$---", "c", "$---"});
  RecordingConsole console;
  const LanguageTexts texts = LoadLanguageText(content, console);
  EXPECT_EQ(texts.Block(TextKey::kFound).lines, (Lines{"a", "b"}));
  EXPECT_EQ(texts.Block(TextKey::kFailed).lines, Lines{"c"});
  // One dot per entry. Matching from the label to the end of the text also rules out a third dot.
  EXPECT_TRUE(console.text().ends_with("Loading Language File: .."));
}

TEST(LanguageFileTest, LastLineWithoutLineEndCounts) {
  // The final "$---" has no line end and must still be read as a line, or $FOUND would count as
  // not closed and the load would end with 62.
  EXPECT_EQ(Load("$---\n$FOUND\n$---\nfound\n$---").Block(TextKey::kFound).lines, Lines{"found"});
}

TEST(LanguageFileTest, ContentLineHoldingSeparatorEndsTheEntry) {
  // The line "see $--- here" closes $HELPRESP and opens the next entry,
  // whose key line is "$FOUND".
  const std::string content =
      FileOf({"$---", "$HELPRESP", "$---", "one", "see $--- here", "$FOUND", "$---", "f", "$---"});
  const LanguageTexts texts = Load(content);
  EXPECT_EQ(texts.Block(TextKey::kHelpResp).lines, Lines{"one"});
  EXPECT_EQ(texts.Block(TextKey::kFound).lines, Lines{"f"});
}

TEST(LanguageFileTest, LineAfterKeyIsSkippedWhateverItHolds) {
  // The line after a key is passed over by position, in a text entry ("not a separator") as in a
  // value entry ("xx"). Content starts on the second line after the key.
  const std::string content = FileOf(
      {"$---", "$FOUND", "not a separator", "f", "$---", "$CMD-HELP", "xx", "HILFE", "$---"});
  const LanguageTexts texts = Load(content);
  EXPECT_EQ(texts.Block(TextKey::kFound).lines, Lines{"f"});
  EXPECT_EQ(texts.user_words[kHelpCode], "HILFE");
}

TEST(LanguageFileTest, FirstKeyInTableOrderWins) {
  // "$CMD-HELP" stands before "$HELPRESP" in the key table: the load pass
  // takes the entry as the help command's word, so no help block is made.
  const std::string content = FileOf({"$---", "$CMD-HELP $HELPRESP", "$---", "HILFE", "$---"});
  const LanguageTexts texts = Load(content);
  EXPECT_EQ(texts.user_words[kHelpCode], "HILFE");
  EXPECT_FALSE(texts.Block(TextKey::kHelpResp).present);
}

TEST(LanguageFileTest, CountPassTakesAValueLineForAKeyLine) {
  // The count pass knows no value keys: it takes the line after "$CMD-HELP"
  // as a separator and the value "$FOUND" as a key line, counts the wrong
  // lines and never sees $HELPRESP, whose block then has no lines.
  const std::string content =
      FileOf({"$---", "$CMD-HELP", "$---", "$FOUND", "$---", "$HELPRESP", "$---", "h", "$---"});
  // The same number as for a text entry with nothing between its separators: in both cases the
  // load pass reaches a text key whose line count is zero.
  EXPECT_EQ(LoadError(content), 9);
}

TEST(LanguageFileTest, LoadPassReadsTheCountOfTheCountPass) {
  // A key twice with different lengths: the later count (2) is read for the
  // first entry, which takes the separator after it as a content line and
  // leaves the load pass out of step, so the second entry is never reached.
  const std::string content =
      FileOf({"$---", "$FOUND", "$---", "one", "$---", "$FOUND", "$---", "two", "three", "$---"});
  // Only the differing lengths hide the repeated key. With one line in each entry the load pass
  // stays in step, meets $FOUND again and ends with error 10, as a case of the failure table
  // shows.
  EXPECT_EQ(Load(content).Block(TextKey::kFound).lines, (Lines{"one", "$---"}));
}

TEST(LanguageFileTest, UnrecognisedEntriesAreSkipped) {
  // An entry with an unknown key may have any number of lines, since the search simply goes on to
  // the next separator. $EOF is passed over in the same way.
  const std::string content = FileOf({
      "$---",
      "$NOSUCHKEY",
      "$---",
      "ignored",
      "also ignored",  //
      "$---",
      "$!REQ",
      "$---",
      "too many",  //
      "$---",
      "$EOF",
      "$---",
  });
  const LanguageTexts texts = Load(content);
  EXPECT_EQ(texts.Block(TextKey::kReqLimit).lines, Lines{"too many"});
  // Looks at every block, so that text from the unknown entry landing under some other key would
  // be noticed.
  for (int i = 0; i < kTextKeyCount; ++i) {
    const bool expected = i == static_cast<int>(TextKey::kReqLimit);
    EXPECT_EQ(texts.blocks[i].present, expected) << kTextKeys[i];
  }
}

TEST(LanguageFileTest, ValueNotFollowedBySeparatorSearchesOn) {
  // A value is one line. When "stray" stands where the closing separator should be, the load looks
  // further for a separator instead of failing or adding the line to the value.
  const std::string content = FileOf(
      {"$---", "$CMD-HELP", "$---", "HILFE", "stray", "$---", "$FOUND", "$---", "f", "$---"});
  const LanguageTexts texts = Load(content);
  EXPECT_EQ(texts.user_words[kHelpCode], "HILFE");
  EXPECT_EQ(texts.Block(TextKey::kFound).lines, Lines{"f"});
}

TEST(LanguageFileTest, LaterValueWins) {
  // A repeated value key replaces the earlier value, whereas a text key repeated with the same
  // length ends the load with error 10.
  const std::string content = FileOf({"$---", "$KOBUSERVE_USERNAME", "$---", "FIRST", "$---",
                                      "$KOBUSERVE_USERNAME", "$---", "SECOND", "$---"});
  EXPECT_EQ(Load(content).robot_user_name, "SECOND");
}

TEST(LanguageFileTest, LinesReadTheSameWithLfAlone) {
  std::string crlf = FileOf({"$---", "$HELPRESP", "$---", "a b ", "$---"});
  std::string lf = "$---\n$HELPRESP\n$---\na b \n$---\n";
  EXPECT_EQ(Load(crlf).Block(TextKey::kHelpResp).lines, Load(lf).Block(TextKey::kHelpResp).lines);
  // The comparison above would also hold if both loads lost the trailing blank, so the expected
  // line is spelled out once.
  EXPECT_EQ(Load(lf).Block(TextKey::kHelpResp).lines, Lines{"a b "});
}

TEST(LanguageFileTest, FailuresEndTheRunWithTheirNumbers) {
  // 62 stands for a file that ends inside a recognised entry, 9 for a text entry without lines,
  // and 10 for a text key met a second time. An unrecognised entry may be cut off after its key,
  // and a file without any entry loads as well.
  const struct {
    const char* name;
    std::string content;
    int error;
  } kCases[] = {
      {"text entry not closed", FileOf({"$---", "$HELPRESP", "$---", "help", "more"}), 62},
      {"text entry cut after its key", FileOf({"$---", "$HELPRESP"}), 62},
      {"value entry without closing separator", FileOf({"$---", "$CMD-HELP", "$---", "HELP"}), 62},
      {"value entry cut before its value", FileOf({"$---", "$CMD-HELP", "$---"}), 62},
      {"empty text entry", FileOf({"$---", "$HELPRESP", "$---", "$---", "$EOF", "$---"}), 9},
      {"text key twice",
       FileOf({"$---", "$FOUND", "$---", "one", "$---", "$FOUND", "$---", "two", "$---"}), 10},
      {"unrecognised entry at the end", FileOf({"$---", "$EOF"}), -1},
      {"nothing but a header", FileOf({"no entries here"}), -1},
      {"empty file", "", -1},
  };
  for (const auto& c : kCases) EXPECT_EQ(LoadError(c.content), c.error) << c.name;
}

TEST(LanguageFileTest, EveryTruncationLoadsOrFailsWithAKnownNumber) {
  // Mixes a header, both kinds of value entry, text entries of one and three lines and an unknown
  // key. "h2 $--" holds part of a separator, which must not end the entry.
  const std::string content = FileOf({
      "header", "$---",      "$KOBUSERVE_USERNAME",
      "$---",   "ROBOT",  //
      "$---",   "$CMD-HELP", "$---",
      "HILFE",  //
      "$---",   "$HELPRESP", "$---",
      "h1",     "h2 $--",    "h3",  //
      "$---",   "$YCAT",     "$---",
      "y",  //
      "$---",   "$EOF",      "$---",
  });
  // Runs from the empty text up to and including the whole file, so cuts fall inside keys, inside
  // separators and between a CR and its LF.
  for (std::size_t length = 0; length <= content.size(); ++length) {
    const int error = LoadError(content.substr(0, length));
    EXPECT_TRUE(error == -1 || error == 62 || error == 9 || error == 10) << length;
  }
  // Damaged bytes: each position replaced by a separator fragment or a LF.
  for (std::size_t at = 0; at < content.size(); ++at) {
    // A LF splits a line in two, and a '$' can damage a key or a separator. The NUL and 0xFF bytes
    // stand for binary rubbish; std::string keeps its length across a NUL, so the bytes after it
    // are still part of the text.
    for (char byte : {'\n', '$', '\0', '\xff'}) {
      std::string damaged = content;
      damaged[at] = byte;
      const int error = LoadError(damaged);
      EXPECT_TRUE(error == -1 || error == 62 || error == 9 || error == 10) << at;
    }
  }
}

TEST(LanguageFileTest, TestAcceptsTheConfiguredFile) {
  testing::ScopedTempDir dir;
  // Declared after dir because it needs its path; locals are destroyed in reverse order, so cd
  // goes first.
  testing::ScopedCurrentDirectory cd(dir.path());
  dir.Write("LANG/MY.LNG", "$---\n");
  // Differs from the file written above in letter case and in its backslashes, so the lookup has
  // to bridge both.
  std::string name = ".\\lang\\my.lng";
  RecordingConsole console;
  EXPECT_TRUE(TestLanguageFile(HostFileSystem(), name, console));
  // A configured file that is found keeps the name exactly as configured, not as spelled on disk.
  EXPECT_EQ(name, ".\\lang\\my.lng");
  EXPECT_EQ(console.text(), "Testing Language File          ");
}

TEST(LanguageFileTest, TestFallsBackToTheDefaultFile) {
  // A configured file of zero bytes is treated like one that does not exist.
  const struct {
    const char* name;
    bool configured_exists_empty;
  } kCases[] = {{"missing", false}, {"empty", true}};
  for (const auto& c : kCases) {
    testing::ScopedTempDir dir;
    testing::ScopedCurrentDirectory cd(dir.path());
    if (c.configured_exists_empty) dir.Write("OTHER.LNG", "");
    dir.Write("kobu_e.lng", "$---\n");  // found without regard to letter case
    std::string name = "OTHER.LNG";
    RecordingConsole console;
    EXPECT_TRUE(TestLanguageFile(HostFileSystem(), name, console)) << c.name;
    // The name is passed by reference and replaced, so the caller goes on with the file that was
    // really found. The console says nothing of the switch.
    EXPECT_EQ(name, ".\\KOBU_E.LNG") << c.name;
    EXPECT_EQ(console.text(), "Testing Language File          ") << c.name;
  }
}

TEST(LanguageFileTest, TestWithoutAnyFileReportsNoLanguageFile) {
  testing::ScopedTempDir dir;
  testing::ScopedCurrentDirectory cd(dir.path());
  dir.Write("KOBU_E.LNG", "");  // an empty default counts as missing
  std::string name = "C:\\NOWHERE\\KOBU.LNG";
  RecordingConsole console;
  EXPECT_FALSE(TestLanguageFile(HostFileSystem(), name, console));
  // The name is changed to the default even though the test fails, so the message has to show the
  // configured path from before the change.
  EXPECT_EQ(name, ".\\KOBU_E.LNG");
  // The two files tried are named after the line.
  EXPECT_EQ(console.text(),
            "Testing Language File          \nNO LANGUAGE FILE!\n"
            "Path: C:\\NOWHERE\\KOBU.LNG\nPath: .\\KOBU_E.LNG\n");
}

TEST(LanguageFileTest, LoadLanguageFileReadsTheNamedFile) {
  testing::ScopedTempDir dir;
  testing::ScopedCurrentDirectory cd(dir.path());
  dir.Write("Kobu_E.Lng", FileOf({"$---", "$FOUND", "$---", "found it", "$---"}));
  RecordingConsole console;
  const LanguageTexts texts = LoadLanguageFile(HostFileSystem(), ".\\KOBU_E.LNG", console);
  EXPECT_EQ(texts.Block(TextKey::kFound).lines, Lines{"found it"});
}

// The sample BBS's language file, as shipped.
class SampleLanguageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read afresh before each test, since gtest makes a new fixture object for every one. The path
    // is built from the source directory, so the tests do not depend on where they are started.
    content_ = ReadFile(HostFileSystem(), std::string(KOBU_SOURCE_DIR) + "/examples/KOBU_E.LNG");
  }
  std::string content_;
};

TEST_F(SampleLanguageFileTest, LoadsWithEveryBlockAndWord) {
  RecordingConsole console;
  const LanguageTexts texts = LoadLanguageText(content_, console);
  EXPECT_EQ(texts.robot_user_name, "KOBUSERVE");
  for (int i = 0; i < kCommandCount; ++i) {
    // The sample file gives each command its internal word as the user word, so a system that uses
    // it unchanged answers to the standard commands.
    EXPECT_EQ(texts.user_words[i], kCommands[i].internal_word) << i;
  }
  for (int i = 0; i < kTextKeyCount; ++i) {
    const ResponseText& block = texts.blocks[i];
    EXPECT_TRUE(block.present) << kTextKeys[i];
    EXPECT_FALSE(block.lines.empty()) << kTextKeys[i];
    // A block of blank lines would pass the check for empty above and still send a reply without
    // any text.
    bool has_words = false;
    for (const std::string& line : block.lines) has_words |= !TrimBlanks(line).empty();
    EXPECT_TRUE(has_words) << kTextKeys[i];
  }
  // 14 text entries counted, 14 + 9 entries loaded.
  EXPECT_EQ(console.text(), "Reading Language File: " + std::string(14, '.') + "\n" +
                                std::string(37, ' ') +
                                "\nLoading Language File: " + std::string(23, '.'));
}

TEST_F(SampleLanguageFileTest, EndsEveryLineWithCrLf) {
  ASSERT_FALSE(content_.empty());
  EXPECT_TRUE(content_.ends_with("\r\n"));
  for (std::size_t i = 0; i < content_.size(); ++i) {
    // Both directions are checked, as a LF without a CR and a CR without a LF are separate faults.
    // The tests on i come first so that no index runs past either end of the text.
    if (content_[i] == '\n') {
      EXPECT_TRUE(i > 0 && content_[i - 1] == '\r') << "LF without CR at byte " << i;
    }
    if (content_[i] == '\r') {
      EXPECT_TRUE(i + 1 < content_.size() && content_[i + 1] == '\n') << "lone CR at byte " << i;
    }
  }
}

TEST_F(SampleLanguageFileTest, HelpExplainsEveryCommand) {
  const LanguageTexts texts = Load(content_);
  std::string help;
  // The line ends keep a token that is broken across two lines from being taken as whole.
  for (const std::string& line : texts.Block(TextKey::kHelpResp).lines) help += line + "\n";
  for (int i = 0; i < kCommandCount; ++i) {
    const std::string token = "%" + std::string(kCommands[i].internal_word) + "%";
    EXPECT_TRUE(ContainsFolded(help, token)) << token;
  }
  for (std::string_view token :
       {"%KOBUUSER%", "%MAXTI%", "%MAXRQ%", "%MAXR%", "%MAXC%", "%TRESP%", "%CRESP%"}) {
    EXPECT_TRUE(ContainsFolded(help, token)) << token;
  }
}

TEST_F(SampleLanguageFileTest, TokensAreWrittenSoThatTheyComeOutWhole) {
  LanguageTexts texts = Load(content_);
  // A token at the end of a line is followed by the joined "\n" and not by a blank, so the check
  // below catches that too.
  std::string all;
  for (const ResponseText& block : texts.blocks) {
    for (const std::string& line : block.lines) all += line + "\n";
  }
  // Each reply-time token drops the character after it: a blank must stand
  // there, so that no letter or punctuation is lost.
  for (std::string_view token : {"%MAXR%", "%MAXC%", "%USERASK%"}) {
    // Searching again from at + 1 visits every occurrence, not just the first in the file.
    for (std::size_t at = FindFolded(all, token); at != std::string::npos;
         at = FindFolded(all, token, at + 1)) {
      ASSERT_LT(at + token.size(), all.size()) << token;
      EXPECT_EQ(all[at + token.size()], ' ') << token << " at " << at;
    }
  }
  // The database list replaces its whole line: the token stands alone.
  for (const std::string& line : texts.Block(TextKey::kDbLResp).lines) {
    if (ContainsFolded(line, "%DBLONG%")) {
      EXPECT_EQ(TrimBlanks(line), "%DBLONG%");
    }
  }
  // Every load-time token is gone after substitution, whichever lists are
  // allowed (a token written twice on a line would leave its second copy).
  for (bool suppressed : {false, true}) {
    // Substitution rewrites the blocks in place, so each round needs a fresh copy that still holds
    // its tokens.
    LanguageTexts copy = texts;
    LoadTimeValues values;
    values.robot_user_name = copy.robot_user_name;
    values.requests_per_scan = 3;
    values.requests_per_msg = 10;
    values.categories_suppressed = suppressed;
    // The opposite of the category setting: over the two rounds each list is once allowed and once
    // suppressed, and both forms of the text are checked.
    values.titles_suppressed = !suppressed;
    values.user_words = copy.user_words;
    LoadTimeSubstitution(copy, values);
    for (int i = 0; i < kTextKeyCount; ++i) {
      for (const std::string& line : copy.blocks[i].lines) {
        for (std::string_view token :
             {"%KOBUUSER%", "%MAXTI%", "%MAXRQ%", "%CRESP%", "%TRESP%", "%HELP%", "%DBLIST%",
              "%USE:%", "%GET:%", "%ALL:%", "%CAT:%", "%TITLES%", "%CATEGORIES%"}) {
          EXPECT_FALSE(ContainsFolded(line, token)) << kTextKeys[i] << ": " << line;
        }
        // Replies are read on 80-column screens.
        EXPECT_LE(line.size(), 79u) << kTextKeys[i] << ": " << line;
      }
    }
  }
}

}  // namespace
}  // namespace kobu
