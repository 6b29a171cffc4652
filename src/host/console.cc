#include "host/console.h"

#include <termios.h>
#include <unistd.h>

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

void RecordingConsole::RedrawLine(std::string_view text) {
  if (!terminal_) return;
  Emit("\r");
  Emit(text);
}

TerminalConsole::TerminalConsole()
    : output_is_terminal_(::isatty(STDOUT_FILENO) == 1),
      input_is_terminal_(::isatty(STDIN_FILENO) == 1) {}

TerminalConsole::~TerminalConsole() { Flush(); }

void TerminalConsole::ClearScreen() {
  if (!output_is_terminal_) return PlainConsole::ClearScreen();
  buffer_ += "\x1b[2J\x1b[H";
  terminal_row_ = 1;
}

void TerminalConsole::MoveTo(int row, int column) {
  if (!output_is_terminal_) return PlainConsole::MoveTo(row, column);
  buffer_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  terminal_row_ = row;
}

int TerminalConsole::CursorRow() const {
  return output_is_terminal_ ? terminal_row_ : PlainConsole::CursorRow();
}

void TerminalConsole::Print(std::string_view text) {
  if (!output_is_terminal_) return PlainConsole::Print(text);
  // Outside text may carry control bytes; a terminal gets them as "?".
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      buffer_ += "\r\n";
      if (terminal_row_ < 25) ++terminal_row_;
    } else if (byte < 32 || byte == 127) {
      buffer_ += '?';
    } else {
      buffer_ += c;
    }
  }
  if (buffer_.size() > 1 << 14) Flush();
}

void TerminalConsole::RedrawLine(std::string_view text) {
  if (!output_is_terminal_) return;
  // Column 1, the text (control bytes as "?", as Print shows them), then
  // the rest of the line erased.
  buffer_ += '\r';
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    buffer_ += (byte < 32 || byte == 127) ? '?' : c;
  }
  buffer_ += "\x1b[K";
  Flush();
}

void TerminalConsole::Emit(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() > 1 << 16) Flush();
}

void TerminalConsole::Flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t n = ::write(STDOUT_FILENO, buffer_.data() + done, buffer_.size() - done);
    if (n <= 0) break;  // a closed console loses its text; the run goes on
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void TerminalConsole::WaitKey() {
  Flush();
  if (!input_is_terminal_) return;  // an unattended run never waits
  termios saved;
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  char key;
  [[maybe_unused]] ssize_t n = ::read(STDIN_FILENO, &key, 1);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

void TerminalConsole::Beep() {
  if (output_is_terminal_) buffer_ += '\a';
}

}  // namespace kobu
