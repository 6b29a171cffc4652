/*
 * Checks the drawing of a progress mark against a console that logs cursor moves and text.
 * ShowProgress counts its calls and draws on every 26th, moving one step through a cycle of eight
 * glyphs; Advance must reach the same state in a single call. Off a terminal the counters still
 * move but nothing is printed.
 */
#include "processor/progress_indicator.h"

#include <gtest/gtest.h>

#include <string>

namespace kobu {
namespace {

// Records cursor moves and prints as "@row,col" and "[text]" marks.
class ScreenLog : public Console {
 public:
  explicit ScreenLog(bool terminal, int row = 7) : terminal_(terminal), row_(row) {}
  void ClearScreen() override { log_ += "<clear>"; }
  void MoveTo(int row, int column) override {
    log_ += "@" + std::to_string(row) + "," + std::to_string(column);
    // Keeps CursorRow in step with the moves, so a drawing made after another one sees the row the
    // first left behind.
    row_ = row;
  }
  int CursorRow() const override { return row_; }
  void Print(std::string_view text) override { log_ += "[" + std::string(text) + "]"; }
  void WaitKey() override {}
  void Beep() override {}
  bool IsTerminal() const override { return terminal_; }

  // Empties the log as it is read, so each check sees only what was printed since the last one.
  std::string TakeLog() { return std::exchange(log_, {}); }

 private:
  bool terminal_;
  int row_;
  std::string log_;
};

TEST(ProgressIndicatorTest, DrawsOnEveryTwentySixthCallAtColumnOneOfTheRow) {
  ScreenLog screen(true);
  ProgressIndicator progress;
  for (int i = 0; i < 25; ++i) progress.ShowProgress(screen);
  EXPECT_EQ(screen.TakeLog(), "");
  EXPECT_EQ(progress.call_counter(), 25);
  progress.ShowProgress(screen);
  EXPECT_EQ(screen.TakeLog(), "@7,1[Scanning: -]");
  EXPECT_EQ(progress.call_counter(), 0);
  // The index names the next glyph to draw, so it is already 1 after the first glyph, number 0,
  // has been shown.
  EXPECT_EQ(progress.glyph_index(), 1);
}

// Nine draws go once round the cycle and one step further. The second half is not a repeat of the
// first: it lacks the backslash and ends with the empty glyph.
TEST(ProgressIndicatorTest, GlyphsTurnThroughSevenCharactersAndAnEmptyEighth) {
  ScreenLog screen(true);
  ProgressIndicator progress;
  std::string shown;
  for (int turn = 0; turn < 9; ++turn) {
    for (int i = 0; i < 26; ++i) progress.ShowProgress(screen);
    shown += screen.TakeLog();
  }
  EXPECT_EQ(shown,
            "@7,1[Scanning: -]@7,1[Scanning: \\]@7,1[Scanning: |]@7,1[Scanning: /]"
            "@7,1[Scanning: -]@7,1[Scanning: |]@7,1[Scanning: /]@7,1[Scanning: ]"
            "@7,1[Scanning: -]");
  EXPECT_EQ(progress.glyph_index(), 1);
}

// The cases lie on both sides of a draw. After 3 calls, 23 more reach 26 and draw, while 22 more
// do not. Starting from 10, 239 more calls make 249, which is 9 draws with 15 left over, so the
// glyph index wraps to 1.
TEST(ProgressIndicatorTest, AdvancingByManyCallsEqualsCallingOneByOne) {
  const struct {
    int before;  // single calls made first
    std::uint64_t calls;
  } kCases[] = {{0, 0},      {0, 25},          {0, 26}, {3, 23},       {3, 22},
                {0, 26 * 8}, {10, 26 * 9 + 5}, {25, 1}, {100, 1000003}};
  for (const auto& c : kCases) {
    ScreenLog one_by_one(true);
    ProgressIndicator single;
    ScreenLog at_once(true);
    ProgressIndicator many;
    for (int i = 0; i < c.before; ++i) {
      single.ShowProgress(one_by_one);
      many.ShowProgress(at_once);
    }
    // Throws away the draws of the preparing calls, so that only those caused by the calls under
    // test are compared.
    one_by_one.TakeLog();
    at_once.TakeLog();
    std::string last_draw;
    for (std::uint64_t i = 0; i < c.calls; ++i) {
      single.ShowProgress(one_by_one);
      std::string log = one_by_one.TakeLog();
      // Stays empty when the calls do not reach a draw; Advance must then print nothing either.
      if (!log.empty()) last_draw = log;
    }
    many.Advance(at_once, c.calls);
    EXPECT_EQ(many.call_counter(), single.call_counter()) << c.before << "+" << c.calls;
    EXPECT_EQ(many.glyph_index(), single.glyph_index()) << c.before << "+" << c.calls;
    // Only the final state is drawn, once.
    EXPECT_EQ(at_once.TakeLog(), last_draw) << c.before << "+" << c.calls;
  }
}

TEST(ProgressIndicatorTest, NothingIsDrawnOffATerminalButTheStateMoves) {
  ScreenLog screen(false);
  ProgressIndicator progress;
  progress.Advance(screen, 26 * 3 + 4);
  progress.ClearProgress(screen);
  EXPECT_EQ(screen.TakeLog(), "");
  // The 82 calls hold three full rounds of 26 and leave 4.
  EXPECT_EQ(progress.glyph_index(), 3);
  EXPECT_EQ(progress.call_counter(), 4);
}

// Fourteen blanks cover the mark, which is at most 11 characters long, and the cursor then returns
// to column 1 for whatever is printed next.
TEST(ProgressIndicatorTest, ClearWritesFourteenBlanksAndTreatsRowTwentyFiveAsTwentyFour) {
  const struct {
    int row;
    std::string expected;
  } kCases[] = {{7, "@7,1[              ]@7,1"},
                {24, "@24,1[              ]@24,1"},
                {25, "@24,1[              ]@24,1"}};
  for (const auto& c : kCases) {
    ScreenLog screen(true, c.row);
    ProgressIndicator progress;
    progress.ClearProgress(screen);
    EXPECT_EQ(screen.TakeLog(), c.expected) << c.row;
  }
}

TEST(ProgressIndicatorTest, TerminalConsolesSayWhetherTheyAreOne) {
  RecordingConsole recording;
  EXPECT_FALSE(recording.IsTerminal());
  recording.set_terminal(true);
  EXPECT_TRUE(recording.IsTerminal());
}

}  // namespace
}  // namespace kobu
