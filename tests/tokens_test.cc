/*
 * Pins how %NAME% placeholders in reply texts are filled in two passes, one when the language file
 * is loaded and one when a reply line is written. The first cases build a table from SampleValues
 * and push single lines through SubstituteLine, which works row by row. LoadTimeSubstitution is
 * then run on a small set of blocks: it rewrites them in place and returns the table with the two
 * response rows filled. The last cases feed ReplyTimeSubstitution the counts, the request and the
 * database list. Tokens that the first pass leaves in the text are the ones the second replaces,
 * so the expected strings of both groups have to agree.
 */
#include "processor/tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/fatal_error.h"
#include "processor/language_file.h"

namespace kobu {
namespace {

using Lines = std::vector<std::string>;

// The eight user words land in table rows 9 to 16 in this order, so HILFE becomes the value of
// %HELP% and KATEGORIEN that of %CATEGORIES%. The two limits differ (5 and 12) so that a swap of
// %MAXTI% and %MAXRQ% shows in the output.
LoadTimeValues SampleValues() {
  LoadTimeValues values;
  values.robot_user_name = "KoboServe";
  values.requests_per_scan = 5;
  values.requests_per_msg = 12;
  values.user_words = {"HILFE", "DBLISTE", "NIMM:", "GIB:", "ALLE:", "KAT:", "TITEL", "KATEGORIEN"};
  return values;
}

// Sets the present flag, since a default ResponseText{} stands for a block the language file
// lacks.
ResponseText Block(Lines lines) { return ResponseText{true, std::move(lines)}; }

// Rows 0 and 1 hold their own token as value, so replacing them at load time changes nothing and
// the token survives until the reply. Rows 7 and 8 start empty and get their text only once the
// responses have been built.
TEST(TokensTest, TableHoldsTheSeventeenRows) {
  LoadTimeValues values = SampleValues();
  values.requests_per_scan = -3;
  const TokenTable table = MakeTokenTable(values);
  const struct {
    int row;
    const char* token;
    const char* value;
  } kCases[] = {
      {0, "%USERASK%", "%USERASK%"},
      {1, "%DBLONG%", "%DBLONG%"},
      {2, "%KOBUUSER%", "KoboServe"},
      {3, "%MAXTI%", "-3"},
      {4, "%MAXRQ%", "12"},
      {7, "%CRESP%", ""},
      {8, "%TRESP%", ""},
      {9, "%HELP%", "HILFE"},
      {10, "%DBLIST%", "DBLISTE"},
      {11, "%USE:%", "NIMM:"},
      {12, "%GET:%", "GIB:"},
      {13, "%ALL:%", "ALLE:"},
      {14, "%CAT:%", "KAT:"},
      {15, "%TITLES%", "TITEL"},
      {16, "%CATEGORIES%", "KATEGORIEN"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(table.rows[c.row].token, c.token) << c.row;
    EXPECT_EQ(table.rows[c.row].value, c.value) << c.row;
  }
  // Just the names of these two rows are pinned here; that their tokens stay in the text is
  // covered by the SubstituteLine cases.
  EXPECT_EQ(table.rows[5].token, "%MAXR%");
  EXPECT_EQ(table.rows[6].token, "%MAXC%");
}

TEST(TokensTest, SubstituteLineAppliesLoadTimeTokens) {
  TokenTable table = MakeTokenTable(SampleValues());
  // A fresh table has empty response rows, so they are filled by hand to make their replacement
  // visible.
  table.rows[kCRespRow].value = "cat response";
  table.rows[kTRespRow].value = "title response";
  const struct {
    const char* input;
    const char* expected;
  } kCases[] = {
      // The four positions of a token.
      {"%MAXTI% messages", "5 messages"},
      {"up to %MAXTI% messages", "up to 5 messages"},
      {"messages: %MAXTI%", "messages: 5"},
      {"messages: %MAXTI%.", "messages: 5."},
      {"%MAXTI%", "5"},
      // Recognised in any case, inserted as the value stands.
      {"Send %help% to %kobuuser%", "Send HILFE to KoboServe"},
      {"%Get:% title", "GIB: title"},
      // Only the first occurrence of a token.
      {"%MAXTI% and %MAXTI%", "5 and %MAXTI%"},
      // Every row once, in one line.
      {"%KOBUUSER% %MAXTI% %MAXRQ% %CRESP% %TRESP%", "KoboServe 5 12 cat response title response"},
      {"%HELP% %DBLIST% %USE:% %GET:% %ALL:% %CAT:% %TITLES% %CATEGORIES%",
       "HILFE DBLISTE NIMM: GIB: ALLE: KAT: TITEL KATEGORIEN"},
      // Reply-time tokens stay for reply time.
      {"(%MAXR%) and %maxc% for %USERASK%: %DBLONG%",
       "(%MAXR%) and %maxc% for %USERASK%: %DBLONG%"},
      // Other spellings are no tokens.
      {"%HELPME% %MAXTI % %MAXT% %CATEGORY%", "%HELPME% %MAXTI % %MAXT% %CATEGORY%"},
      {"%MAXRQ% is not %MAXR%", "12 is not %MAXR%"},
      {"", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(SubstituteLine(c.input, table), c.expected) << c.input;
}

TEST(TokensTest, SubstituteLineSearchesLaterRowsInTheRewrittenLine) {
  TokenTable table = MakeTokenTable(SampleValues());
  // A later row's token inside an earlier value is replaced ...
  table.rows[kTRespRow].value = "send %HELP% for help";
  // Row 8 puts in its value first, then row 9 finds %HELP% in the rewritten line and turns it into
  // HILFE.
  EXPECT_EQ(SubstituteLine("%TRESP%", table), "send HILFE for help");
  // ... an earlier row's token inside a later value is not.
  table.rows[9].value = "%MAXTI%";
  // Row 3 had its turn before row 9 brought in %MAXTI%, so nothing looks for it any more.
  EXPECT_EQ(SubstituteLine("%HELP%", table), "%MAXTI%");
  // A value holding its own token is not searched again.
  table.rows[kKobuUserRow].value = "x%KOBUUSER%x";
  // One replacement per row also keeps a value that contains its own token from growing without
  // end.
  EXPECT_EQ(SubstituteLine("%KOBUUSER%", table), "x%KOBUUSER%x");
}

TEST(TokensTest, EmptyUserWordRemovesItsToken) {
  LoadTimeValues values = SampleValues();
  // An empty word is still a valid value: the token goes and the brackets close up, instead of
  // %HELP% reaching the reader.
  values.user_words[kHelpCode] = "";
  EXPECT_EQ(SubstituteLine("send [%HELP%]", MakeTokenTable(values)), "send []");
}

LanguageTexts TextsWithResponses() {
  LanguageTexts texts;
  // This line names both responses, itself included, to show that the build order and not the text
  // decides what appears. The blank after %MAXC% matters at reply time, when the character behind
  // the token is swallowed: "(%MAXC% )" keeps its bracket, "(%MAXC%)" would lose it.
  texts.Block(TextKey::kYCat) =
      Block({"Categories allowed %TRESP%%CRESP%(%MAXC% ).", "second %MAXTI%"});
  texts.Block(TextKey::kNCat) = Block({"No categories, ask %kobuuser%."});
  texts.Block(TextKey::kYTitles) = Block({"Titles allowed: %CRESP% send %TITLES% "});
  texts.Block(TextKey::kNTitles) = Block({"No titles; try %help%."});
  texts.Block(TextKey::kHelpResp) =
      Block({"%KOBUUSER% help", "%TRESP%", "%CRESP%", "  %MAXTI% and %MAXRQ% "});
  texts.Block(TextKey::kMsgLimit) = Block({"at most %MAXTI% messages"});
  return texts;
}

TEST(TokensTest, LoadTimeSubstitutionBuildsResponsesInOrder) {
  LanguageTexts texts = TextsWithResponses();
  // The first line of the chosen block becomes the response; "second 5" from $YCAT's second line
  // does not appear in it.
  const TokenTable table = LoadTimeSubstitution(texts, SampleValues());
  // %CRESP% first: the response tokens in it vanish.
  EXPECT_EQ(table.CategoryResponse(), "Categories allowed (%MAXC% ).");
  // %TRESP% then: the category response is in it.
  EXPECT_EQ(table.TitleResponse(), "Titles allowed: Categories allowed (%MAXC% ). send TITEL ");
  EXPECT_EQ(texts.Block(TextKey::kHelpResp).lines,
            (Lines{"KoboServe help", "Titles allowed: Categories allowed (%MAXC% ). send TITEL ",
                   "Categories allowed (%MAXC% ).", "  5 and 12 "}));
  // The block is rewritten from its stored text with the finished table, not from the category
  // response. Both response rows now have values, so its first line takes in the title response
  // and then the category response, ahead of its own "(%MAXC% ).".
  EXPECT_EQ(texts.Block(TextKey::kYCat).lines,
            (Lines{"Categories allowed Titles allowed: Categories allowed (%MAXC% ). send TITEL "
                   "Categories allowed (%MAXC% ).(%MAXC% ).",
                   "second 5"}));
  EXPECT_EQ(texts.Block(TextKey::kNCat).lines, Lines{"No categories, ask KoboServe."});
  EXPECT_EQ(texts.Block(TextKey::kNTitles).lines, Lines{"No titles; try HILFE."});
  EXPECT_EQ(texts.Block(TextKey::kMsgLimit).lines, Lines{"at most 5 messages"});
  // Blocks the file lacks stay absent.
  EXPECT_FALSE(texts.Block(TextKey::kFound).present);
  EXPECT_TRUE(texts.Block(TextKey::kFound).lines.empty());
}

TEST(TokensTest, SuppressedListsChooseTheRefusals) {
  // The /NOCAT and /NOTITLES switches arrive as suppressed flags.
  const struct {
    bool categories_suppressed;
    bool titles_suppressed;
    const char* cresp;
    const char* tresp;
  } kCases[] = {
      {false, false, "Categories allowed (%MAXC% ).",
       "Titles allowed: Categories allowed (%MAXC% ). send TITEL "},
      {true, false, "No categories, ask KoboServe.",
       "Titles allowed: No categories, ask KoboServe. send TITEL "},
      {false, true, "Categories allowed (%MAXC% ).", "No titles; try HILFE."},
      {true, true, "No categories, ask KoboServe.", "No titles; try HILFE."},
  };
  for (const auto& c : kCases) {
    LanguageTexts texts = TextsWithResponses();
    LoadTimeValues values = SampleValues();
    // Each flag picks one block of a pair: $YCAT or $NCAT for the category response, $YTITLES or
    // $NTITLES for the title response. The flags also interact, since $YTITLES quotes %CRESP% and
    // so carries the category refusal when just the categories are suppressed.
    values.categories_suppressed = c.categories_suppressed;
    values.titles_suppressed = c.titles_suppressed;
    const TokenTable table = LoadTimeSubstitution(texts, values);
    EXPECT_EQ(table.CategoryResponse(), c.cresp) << c.categories_suppressed << c.titles_suppressed;
    EXPECT_EQ(table.TitleResponse(), c.tresp) << c.categories_suppressed << c.titles_suppressed;
    EXPECT_EQ(texts.Block(TextKey::kHelpResp).lines[1], c.tresp);
    EXPECT_EQ(texts.Block(TextKey::kHelpResp).lines[2], c.cresp);
  }
}

TEST(TokensTest, MissingChosenResponseBlockIsError9) {
  const struct {
    const char* name;
    TextKey removed;
    bool categories_suppressed;
    bool titles_suppressed;
    int error;
  } kCases[] = {
      {"no $YCAT, allowed", TextKey::kYCat, false, false, 9},
      {"no $NCAT, refused", TextKey::kNCat, true, false, 9},
      {"no $YTITLES, allowed", TextKey::kYTitles, false, false, 9},
      {"no $NTITLES, refused", TextKey::kNTitles, false, true, 9},
      {"no $YCAT, refused", TextKey::kYCat, true, false, -1},
      {"no $NCAT, allowed", TextKey::kNCat, false, false, -1},
      {"no $YTITLES, refused", TextKey::kYTitles, false, true, -1},
      {"no $NTITLES, allowed", TextKey::kNTitles, false, false, -1},
  };
  // A block is required only if the flags choose it. Without $YCAT, for instance, loading fails
  // with 9 when categories are allowed and succeeds when they are refused.
  for (const auto& c : kCases) {
    LanguageTexts texts = TextsWithResponses();
    texts.Block(c.removed) = ResponseText{};
    LoadTimeValues values = SampleValues();
    values.categories_suppressed = c.categories_suppressed;
    values.titles_suppressed = c.titles_suppressed;
    // Stays -1 if nothing is thrown, which is how the table writes "no error".
    int error = -1;
    try {
      LoadTimeSubstitution(texts, values);
    } catch (const FatalError& e) {
      error = e.number();
    }
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST(TokensTest, ReplyTimeSubstitutionReplacesCountsAndRequest) {
  const std::vector<std::string> db_list = {"header", "row one"};
  // The list is passed by address, so db_list has to outlive values.
  const ReplyTimeValues values{&db_list, "1234", "56", "Apple Pie"};
  const struct {
    const char* input;
    const char* expected;
  } kCases[] = {
      // The character after the token gives way to one blank.
      {"%MAXR% titles\r\n", "1234 titles\r\n"},
      {"We have %MAXR% titles\r\n", "We have 1234 titles\r\n"},
      {"(%MAXR%) titles\r\n", "(1234  titles\r\n"},
      {"titles: %MAXR%.\r\n", "titles: 1234 \r\n"},
      {"titles: %MAXR%\r\n", "titles: 1234 \n"},
      {"titles: %MAXR%", "titles: 1234 "},
      {"%MAXR%x", "1234 "},
      {"in %MAXC% categories\r\n", "in 56 categories\r\n"},
      {"You asked for %USERASK% today\r\n", "You asked for Apple Pie today\r\n"},
      {"You asked for %USERASK%\r\n", "You asked for Apple Pie \n"},
      // Any letter case; the first occurrence only.
      {"%maxr% and %Maxc% for %userask% \r\n", "1234 and 56 for Apple Pie \r\n"},
      {"%MAXR% and %MAXR% \r\n", "1234 and %MAXR% \r\n"},
      // Load-time and unknown tokens are left alone.
      {"%HELP% %MAXRQ% %MAXCX \r\n", "%HELP% %MAXRQ% %MAXCX \r\n"},
      {"\r\n", "\r\n"},
  };
  // The swallowed character can be the carriage return: "titles: %MAXR%\r\n" ends as "1234 \n"
  // with a lone line feed. With nothing after the token the blank is still added.
  for (const auto& c : kCases) {
    EXPECT_EQ(ReplyTimeSubstitution(c.input, values), c.expected) << c.input;
  }
}

TEST(TokensTest, ReplyTimeTokensAreReplacedInTheirOrder) {
  // %MAXR%, then %MAXC%, then %USERASK%: a value is searched only by the
  // steps after it.
  const ReplyTimeValues values{nullptr, "%MAXC%", "7", "%MAXR% cake"};
  // %MAXR% first becomes %MAXC%, which the next step turns into 7. %USERASK% comes last, so the
  // %MAXR% in the user's own words is printed as typed.
  EXPECT_EQ(ReplyTimeSubstitution("%MAXR% %USERASK% \r\n", values), "7 %MAXR% cake \r\n");
}

TEST(TokensTest, DbLongReplacesTheWholeLine) {
  const std::vector<std::string> db_list = {"-------- line 0", "DBNAME line 1", "-------- line 2",
                                            "MAIN     first database"};
  const ReplyTimeValues values{&db_list, "1234", "56", "DBLIST"};
  const std::string expected =
      "-------- line 0\r\nDBNAME line 1\r\n-------- line 2\r\nMAIN     first database\r\n";
  // Text around the token and other tokens in the line are dropped, whatever their position. Each
  // list row gets its own CR LF, even when the input line has no line end, as in the third case.
  for (const char* input :
       {"%DBLONG%\r\n", "Our databases: %dblong% (%MAXR% titles)\r\n", "%USERASK% %DbLong%"}) {
    EXPECT_EQ(ReplyTimeSubstitution(input, values), expected) << input;
  }
}

}  // namespace
}  // namespace kobu
