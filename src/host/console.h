// The text console of both programs: a screen of 25 rows addressed by row and
// column. Two implementations: a terminal (ANSI cursor positioning when
// standard output is a terminal, plain lines otherwise) and a recorder for
// tests that keeps the plain-lines form in memory.
#ifndef KOBU_HOST_CONSOLE_H_
#define KOBU_HOST_CONSOLE_H_

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "host/console_text.h"

namespace kobu {

class Console {
 public:
  virtual ~Console() = default;
  virtual void ClearScreen() = 0;
  // Rows and columns count from 1.
  virtual void MoveTo(int row, int column) = 0;
  virtual int CursorRow() const = 0;
  // Prints text as it stands; "\n" ends a line.
  virtual void Print(std::string_view text) = 0;
  // Waits for one key; returns at once when no one can press one.
  virtual void WaitKey() = 0;
  // The arrival signal of a new message.
  virtual void Beep() = 0;
  virtual void Flush() {}
  // True when the output goes to a screen a person watches; what is only
  // drawn for the eye (the search spinner) is left out otherwise.
  virtual bool IsTerminal() const { return false; }

  // Draws `text` over the line the cursor is on, from column 1 (what stood
  // there after it is erased), and leaves the cursor after it: a status line
  // redrawn in place. For the eye only, like the spinner: a console that is
  // no terminal draws nothing. RedrawLine("") clears the line, so that the
  // next text starts in column 1.
  virtual void RedrawLine(std::string_view /*text*/) {}

  void PrintLine(std::string_view text) {
    Print(text);
    Print("\n");
  }

  // A line that a quiet run shows too: the summary of work done, an error,
  // a file left out. Printed as PrintLine prints it.
  virtual void PrintOutcome(std::string_view line) { PrintLine(line); }
};

// The console of a quiet run (the switch /QUIET), for cron and the journal:
// of what the run prints only the lines printed with PrintOutcome reach the
// console it wraps; the screen, the progress and the beeps are dropped and
// nothing waits for a key. So an idle run prints nothing at all.
class QuietConsole : public Console {
 public:
  explicit QuietConsole(Console& shown) : shown_(shown) {}
  void ClearScreen() override {}
  void MoveTo(int row, int /*column*/) override { row_ = row; }
  int CursorRow() const override { return row_; }
  void Print(std::string_view /*text*/) override {}
  void WaitKey() override {}
  void Beep() override {}
  void Flush() override { shown_.Flush(); }
  void PrintOutcome(std::string_view line) override { shown_.PrintLine(line); }

 private:
  Console& shown_;
  int row_ = 1;
};

// True when `word` is the quiet switch, in any letter case.
bool IsQuietSwitch(std::string_view word);
inline constexpr std::string_view kQuietSwitch = "/QUIET";

// Shared plain-lines behaviour: cursor moves to column 1 of another row end
// the current line when something stands on it; clearing the screen does the
// same. Keeps the row that a screen would show.
class PlainConsole : public Console {
 public:
  void ClearScreen() override;
  void MoveTo(int row, int column) override;
  int CursorRow() const override { return row_; }
  void Print(std::string_view text) override;

 protected:
  virtual void Emit(std::string_view text) = 0;

 private:
  int row_ = 1;
  int column_ = 1;
};

// The recorder: everything printed, in plain-lines form.
class RecordingConsole : public PlainConsole {
 public:
  void WaitKey() override { ++key_waits_; }
  void Beep() override { ++beeps_; }
  bool IsTerminal() const override { return terminal_; }
  // Recorded as "\r" and the text, on a console standing for a terminal.
  void RedrawLine(std::string_view text) override;
  // Lets a test stand for a terminal.
  void set_terminal(bool terminal) { terminal_ = terminal; }
  const std::string& text() const { return text_; }
  int key_waits() const { return key_waits_; }
  int beeps() const { return beeps_; }

 protected:
  void Emit(std::string_view text) override { text_.append(text); }

 private:
  std::string text_;
  bool terminal_ = false;
  int key_waits_ = 0;
  int beeps_ = 0;
};

// What the text a program prints is written in. The request processor and
// the maintenance program print the system's text, code page 437 (their own
// texts are ASCII); the importer prints the file names of its command line,
// in the host's own encoding.
enum class ConsoleTextEncoding { kCodePage437, kHost };

// The real console on standard output. On a terminal it positions the cursor
// with ANSI sequences and beeps with BEL; otherwise it writes plain lines,
// buffered. Everything printed is shown through ConsoleText: control bytes as
// "?", on or off a terminal, and code page 437 text as UTF-8 whenever the
// locale's character set is UTF-8, on a terminal or not. A write that
// fails (a closed pipe, a terminal gone) drops the console text from then
// on; the run goes on.
//
// The screen of the programs is 80 columns by 25 rows. On a terminal with
// more rows it is drawn on the last 25 of them; on one with fewer rows or
// fewer columns without positioning the rows (a move to column 1 of the same
// row returns to the start of the line, a move to another row starts a new
// line). When the console goes, a screen that was drawn on leaves the cursor
// at the start of a clean line below everything, for the shell's prompt.
class TerminalConsole : public PlainConsole {
 public:
  explicit TerminalConsole(ConsoleTextEncoding encoding = ConsoleTextEncoding::kCodePage437,
                           int output_fd = STDOUT_FILENO, int input_fd = STDIN_FILENO);
  ~TerminalConsole() override;
  void ClearScreen() override;
  void MoveTo(int row, int column) override;
  int CursorRow() const override;
  void Print(std::string_view text) override;
  // Returns at once unless the input is a terminal and this process is in its
  // foreground process group: a job started in the background must not be
  // stopped by the terminal when it reads.
  void WaitKey() override;
  void Beep() override;
  void Flush() override;
  bool IsTerminal() const override { return output_is_terminal_; }
  void RedrawLine(std::string_view text) override;

 protected:
  void Emit(std::string_view text) override;

 private:
  int output_fd_;
  int input_fd_;
  bool output_is_terminal_;
  bool input_is_terminal_;
  bool output_failed_ = false;
  ConsoleText shown_;
  int terminal_rows_ = 25;   // of the terminal; 25 when it does not say
  bool positioning_ = true;  // rows and columns at least 25 by 80
  int row_offset_ = 0;       // rows above the screen of 25
  int terminal_row_ = 1;     // the row of the screen of 25
  int terminal_column_ = 1;
  bool drawn_ = false;       // the screen was cleared or the cursor moved
  bool line_ended_ = false;  // the last thing written was a line end
  std::string buffer_;

  void EndLineOnTerminal();
  void LeaveOnACleanLine();
};

}  // namespace kobu

#endif  // KOBU_HOST_CONSOLE_H_
