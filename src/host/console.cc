#include "host/console.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/paths.h"

namespace kobu {

void PlainConsole::ClearScreen() {
  if (column_ > 1) Print("\n");
  row_ = 1;
}

void PlainConsole::MoveTo(int row, int /*column*/) {
  if (column_ > 1) Emit("\n");
  column_ = 1;
  row_ = row;
}

void PlainConsole::Print(std::string_view text) {
  Emit(text);
  for (char c : text) {
    if (c == '\n') {
      column_ = 1;
      if (row_ < 25) ++row_;
    } else {
      ++column_;
    }
  }
}

bool IsQuietSwitch(std::string_view word) { return EqualFoldedAscii(word, kQuietSwitch); }

void RecordingConsole::RedrawLine(std::string_view text) {
  if (!terminal_) return;
  Emit("\r");
  Emit(text);
}

namespace {

// The locale tells the character set of whoever reads the console, on a
// terminal or not: cron mails the output with the charset of its locale and
// the journal stores it as text. Only a locale that is not UTF-8 (LC_ALL=C)
// gets the bytes as they are.
ConsoleCharset CharsetFor(ConsoleTextEncoding encoding, bool output_is_terminal) {
  if (!EnvironmentLocaleIsUtf8()) {
    return output_is_terminal ? ConsoleCharset::kWithoutC1 : ConsoleCharset::kBytesAsTheyAre;
  }
  return encoding == ConsoleTextEncoding::kCodePage437 ? ConsoleCharset::kUtf8FromCodePage437
                                                       : ConsoleCharset::kBytesAsTheyAre;
}

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

}  // namespace

TerminalConsole::TerminalConsole(ConsoleTextEncoding encoding, int output_fd, int input_fd)
    : output_fd_(output_fd),
      input_fd_(input_fd),
      output_is_terminal_(::isatty(output_fd) == 1),
      input_is_terminal_(::isatty(input_fd) == 1),
      shown_(CharsetFor(encoding, output_is_terminal_)) {
  winsize size{};
  if (output_is_terminal_ && ::ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0) {
    terminal_rows_ = size.ws_row;
    positioning_ = size.ws_row >= kScreenRows && size.ws_col >= kScreenColumns;
    row_offset_ = positioning_ ? size.ws_row - kScreenRows : 0;
  }
}

TerminalConsole::~TerminalConsole() {
  if (output_is_terminal_ && drawn_) LeaveOnACleanLine();
  Flush();
}

void TerminalConsole::EndLineOnTerminal() {
  if (terminal_column_ > 1) {
    buffer_ += "\r\n";
    if (terminal_row_ < kScreenRows) ++terminal_row_;
  }
  terminal_column_ = 1;
}

void TerminalConsole::LeaveOnACleanLine() {
  if (!positioning_) return EndLineOnTerminal();
  // Rows below the cursor may hold text drawn earlier: the prompt comes on
  // a new line below the last row, unless a line end has just left the
  // cursor there.
  if (terminal_row_ == kScreenRows && line_ended_) return;
  buffer_ += "\x1b[" + std::to_string(terminal_rows_) + ";1H\r\n";
}

void TerminalConsole::ClearScreen() {
  if (!output_is_terminal_) return PlainConsole::ClearScreen();
  drawn_ = true;
  if (!positioning_) {
    EndLineOnTerminal();
    terminal_row_ = 1;
    return;
  }
  buffer_ += "\x1b[2J\x1b[" + std::to_string(1 + row_offset_) + ";1H";
  terminal_row_ = 1;
  terminal_column_ = 1;
  line_ended_ = false;
}

void TerminalConsole::MoveTo(int row, int column) {
  if (!output_is_terminal_) return PlainConsole::MoveTo(row, column);
  drawn_ = true;
  if (!positioning_) {
    if (row == terminal_row_ && column == 1) {
      buffer_ += '\r';  // redrawn in place
      terminal_column_ = 1;
    } else {
      EndLineOnTerminal();
    }
    terminal_row_ = row;
    return;
  }
  buffer_ += "\x1b[" + std::to_string(row + row_offset_) + ";" + std::to_string(column) + "H";
  terminal_row_ = row;
  terminal_column_ = column;
  line_ended_ = false;
}

int TerminalConsole::CursorRow() const {
  return output_is_terminal_ ? terminal_row_ : PlainConsole::CursorRow();
}

void TerminalConsole::Print(std::string_view text) {
  // Off a terminal each byte stays one byte, so the plain-lines columns hold.
  if (!output_is_terminal_) return PlainConsole::Print(shown_.Shown(text));
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);  // ends as CR LF
    shown_.AppendShown(line, buffer_);
    terminal_column_ += static_cast<int>(line.size());
    if (!line.empty()) line_ended_ = false;
    if (end == text.size()) break;
    buffer_ += "\r\n";
    if (terminal_row_ < kScreenRows) ++terminal_row_;
    terminal_column_ = 1;
    line_ended_ = true;
    start = end + 1;
  }
  if (buffer_.size() > 1 << 14) Flush();
}

void TerminalConsole::RedrawLine(std::string_view text) {
  if (!output_is_terminal_) return;
  // Column 1, the text (shown as Print shows it), then the rest of the line
  // erased.
  buffer_ += '\r';
  shown_.AppendShown(text, buffer_);
  buffer_ += "\x1b[K";
  terminal_column_ = 1 + static_cast<int>(text.size());
  line_ended_ = false;
  Flush();
}

void TerminalConsole::Emit(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() > 1 << 16) Flush();
}

void TerminalConsole::Flush() {
  std::size_t done = 0;
  while (!output_failed_ && done < buffer_.size()) {
    const ssize_t n = ::write(output_fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A closed pipe (EPIPE, with SIGPIPE ignored) or a terminal gone (EIO):
    // the console's text is lost from here on; the run goes on.
    if (n <= 0)
      output_failed_ = true;
    else
      done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void TerminalConsole::WaitKey() {
  Flush();
  if (!input_is_terminal_) return;  // an unattended run never waits
  // A background job that read from the terminal, or changed its modes,
  // would be stopped by it and never end.
  if (::tcgetpgrp(input_fd_) != ::getpgrp()) return;
  termios saved;
  if (::tcgetattr(input_fd_, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(input_fd_, TCSANOW, &raw);
  char key;
  [[maybe_unused]] ssize_t n = ::read(input_fd_, &key, 1);
  ::tcsetattr(input_fd_, TCSANOW, &saved);
}

void TerminalConsole::Beep() {
  if (output_is_terminal_) buffer_ += '\a';
}

}  // namespace kobu
