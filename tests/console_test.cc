// The real console on a pipe and on a pseudo-terminal: what reaches the
// screen of bytes from outside, and the key wait of a job in the foreground
// and in the background.
#include "host/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "host/console_text.h"

namespace kobu {
namespace {

// Sets LC_ALL for the lifetime of the object; the console reads the locale
// of the environment when it is made.
class ScopedLocaleVariable {
 public:
  explicit ScopedLocaleVariable(const char* value) {
    if (const char* old = std::getenv("LC_ALL")) saved_ = old;
    ::setenv("LC_ALL", value, 1);
  }
  ~ScopedLocaleVariable() {
    if (saved_) {
      ::setenv("LC_ALL", saved_->c_str(), 1);
    } else {
      ::unsetenv("LC_ALL");
    }
  }

 private:
  std::optional<std::string> saved_;
};

// Everything that can still be read from `fd` until its writer is gone.
std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of a pipe; EIO on the master of a closed terminal
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// What the console writes for `text` on a pipe or on a terminal in raw mode
// (so the terminal adds no CR of its own).
std::string Shown(bool on_terminal, ConsoleTextEncoding encoding, std::string_view text) {
  int reader = -1, writer = -1;
  if (on_terminal) {
    EXPECT_EQ(::openpty(&reader, &writer, nullptr, nullptr, nullptr), 0);
    termios modes;
    ::tcgetattr(writer, &modes);
    ::cfmakeraw(&modes);
    ::tcsetattr(writer, TCSANOW, &modes);
  } else {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    reader = fds[0];
    writer = fds[1];
  }
  {
    TerminalConsole console(encoding, writer, writer);
    EXPECT_EQ(console.IsTerminal(), on_terminal);
    console.Print(text);
    console.Beep();
  }
  ::close(writer);
  std::string shown = ReadToEnd(reader);
  ::close(reader);
  return shown;
}

TEST(TerminalConsoleTest, ShowsControlsAsQuestionMarksAndCodePage437AsUtf8InAUtf8Locale) {
  // Code page 437: 0x9A is U+00DC, 0x9B U+00A2, 0xE1 U+00DF, 0x81 U+00FC.
  const struct {
    const char* locale;
    bool on_terminal;
    ConsoleTextEncoding encoding;
    std::string input;
    std::string expected;
  } kCases[] = {
      // Off a terminal (cron mail, the journal) the locale rules as well:
      // code page 437 as UTF-8 in a UTF-8 locale, the bytes as they are in
      // the C locale; the controls as "?" in both.
      {"C.UTF-8", false, ConsoleTextEncoding::kCodePage437, "M\x9aLLER\n", "M\xc3\x9cLLER\n"},
      {"C", false, ConsoleTextEncoding::kCodePage437, "M\x9aLLER\n", "M\x9aLLER\n"},
      {"C.UTF-8", false, ConsoleTextEncoding::kHost, "M\xc3\xbcller.mmf\n", "M\xc3\xbcller.mmf\n"},
      {"C.UTF-8", false, ConsoleTextEncoding::kCodePage437, "\x1b[2J\a\t\r\x7f\x01\x1f!\n",
       "?[2J"
       "??????"
       "!\n"},
      {"C.UTF-8", false, ConsoleTextEncoding::kCodePage437,
       "a\x9b"
       "1m\xe1\n",
       "a\xc2\xa2"
       "1m\xc3\x9f\n"},
      {"C", false, ConsoleTextEncoding::kCodePage437,
       "a\x9b"
       "1m\xe1\n",
       "a\x9b"
       "1m\xe1\n"},
      {"C", false, ConsoleTextEncoding::kHost, "\x1b]0;x\a\n", "?]0;x?\n"},
      // A line that ends CR LF keeps its line end; a lone CR is a control.
      {"C", false, ConsoleTextEncoding::kCodePage437, "a\r\nb\rc\n", "a\r\nb?c\n"},
      // A UTF-8 terminal: code page 437 as UTF-8, the line end as CR LF, the
      // beep as BEL.
      {"C.UTF-8", true, ConsoleTextEncoding::kCodePage437, "M\x9aLLER\n", "M\xc3\x9cLLER\r\n\a"},
      {"C.UTF-8", true, ConsoleTextEncoding::kCodePage437,
       "\x9b"
       "1m\xe1\x81",
       "\xc2\xa2"
       "1m\xc3\x9f\xc3\xbc\a"},
      {"C.UTF-8", true, ConsoleTextEncoding::kCodePage437, "\x1b[2J\a\r\x7f", "?[2J???\a"},
      {"C.UTF-8", true, ConsoleTextEncoding::kCodePage437, "a\r\nb\rc", "a\r\nb?c\a"},
      // The importer's host names stay as the host spells them.
      {"C.UTF-8", true, ConsoleTextEncoding::kHost, "M\xc3\xbcller.mmf\x1b\n",
       "M\xc3\xbcller.mmf?\r\n\a"},
      // A terminal of another locale: no byte of 0x80 to 0x9F by itself.
      {"C", true, ConsoleTextEncoding::kCodePage437, "M\x9aLLER \x9b\xe1\x1b\n",
       "M?LLER ?\xe1?\r\n\a"},
      {"C", true, ConsoleTextEncoding::kHost, "\x80\x9f\xa0", "??\xa0\a"},
  };
  for (const auto& c : kCases) {
    ScopedLocaleVariable locale(c.locale);
    EXPECT_EQ(Shown(c.on_terminal, c.encoding, c.input), c.expected)
        << c.locale << (c.on_terminal ? " terminal " : " pipe ") << c.input;
  }
}

// What the console draws on a raw terminal of `rows` by `columns` for a
// screen cleared, a line at row 23, a redraw of it in place and a line at
// row 10 left open, up to the console's end.
std::string DrawnOn(unsigned short rows, unsigned short columns) {
  int reader = -1, writer = -1;
  winsize size = {rows, columns, 0, 0};
  EXPECT_EQ(::openpty(&reader, &writer, nullptr, nullptr, &size), 0);
  termios modes;
  ::tcgetattr(writer, &modes);
  ::cfmakeraw(&modes);
  ::tcsetattr(writer, TCSANOW, &modes);
  {
    ScopedLocaleVariable locale("C");
    TerminalConsole console(ConsoleTextEncoding::kCodePage437, writer, writer);
    console.ClearScreen();
    console.Print("banner");
    console.MoveTo(23, 1);
    console.Print("phase one");
    console.MoveTo(23, 1);
    console.Print("phase two");
    console.MoveTo(10, 5);
    console.Print("open");
  }
  ::close(writer);
  std::string shown = ReadToEnd(reader);
  ::close(reader);
  return shown;
}

TEST(TerminalConsoleTest, DrawsOnTheLastRowsOrWithoutRowsAndEndsOnACleanLine) {
  const struct {
    unsigned short rows;
    unsigned short columns;
    std::string drawn;
  } kCases[] = {
      // 80 by 25: as the screen says; at the end below the last row.
      {25, 80,
       "\x1b[2J\x1b[1;1Hbanner\x1b[23;1Hphase one\x1b[23;1Hphase two\x1b[10;5Hopen"
       "\x1b[25;1H\r\n"},
      // 100 by 40: the screen on rows 16 to 40.
      {40, 100,
       "\x1b[2J\x1b[16;1Hbanner\x1b[38;1Hphase one\x1b[38;1Hphase two\x1b[25;5Hopen"
       "\x1b[40;1H\r\n"},
      // Fewer rows or columns: lines, a move to the same row redraws it.
      {24, 80, "banner\r\nphase one\rphase two\r\nopen\r\n"},
      {30, 70, "banner\r\nphase one\rphase two\r\nopen\r\n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DrawnOn(c.rows, c.columns), c.drawn) << c.columns << "x" << c.rows;
  }
}

TEST(TerminalConsoleTest, TellsAUtf8LocaleByItsNameEvenWhenItIsNotInstalled) {
  const struct {
    const char* locale;
    bool utf8;
  } kCases[] = {{"C.UTF-8", true}, {"C.utf8", true},      {"C", false},
                {"POSIX", false},  {"xx_XX.UTF-8", true}, {"xx_XX.ISO-8859-1", false}};
  for (const auto& c : kCases) {
    ScopedLocaleVariable locale(c.locale);
    EXPECT_EQ(EnvironmentLocaleIsUtf8(), c.utf8) << c.locale;
  }
}

// Runs `child` in a process whose controlling terminal is a new
// pseudo-terminal, in that terminal's foreground process group; `parent` gets
// the master side. Returns the child's exit status, or -1 when it did not
// exit normally.
template <typename Child, typename Parent>
int RunOnTerminal(Child child, Parent parent) {
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) return -1;
  if (pid == 0) ::_exit(child());
  parent(master);
  ReadToEnd(master);
  ::close(master);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads from `fd` until `mark` has been seen (or the writer is gone).
void ReadUntil(int fd, std::string_view mark) {
  std::string text;
  char buffer[256];
  while (text.find(mark) == std::string::npos) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

TEST(TerminalConsoleTest, TheForegroundJobWaitsForOneKey) {
  // The parent types two keys at once: a wait that takes one leaves the
  // second for the read after it, a wait that returned at once leaves both.
  const int status = RunOnTerminal(
      [] {
        termios modes;
        ::tcgetattr(STDIN_FILENO, &modes);
        ::cfmakeraw(&modes);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
        TerminalConsole console;
        console.Print("ready");
        console.WaitKey();
        char next = 0;
        if (::read(STDIN_FILENO, &next, 1) != 1) return 3;
        return next == 'z' ? 0 : 2;
      },
      [](int master) {
        ReadUntil(master, "ready");
        WriteAll(master, "kz");
      });
  EXPECT_EQ(status, 0) << "2: the key wait did not take the first key";
}

TEST(TerminalConsoleTest, AJobInTheBackgroundDoesNotWaitAndIsNotStopped) {
  // The job: a process group of its own in the terminal's session, as a
  // shell starts "KOBU_E &". Reading the terminal or changing its modes
  // would stop it (SIGTTIN, SIGTTOU); the session leader sees that.
  const int status = RunOnTerminal(
      [] {
        const pid_t job = ::fork();
        if (job < 0) return 4;
        if (job == 0) {
          ::setpgid(0, 0);
          TerminalConsole console;
          console.WaitKey();
          ::_exit(0);
        }
        ::setpgid(job, job);
        int job_status = 0;
        while (::waitpid(job, &job_status, WUNTRACED) < 0 && errno == EINTR) {
        }
        if (WIFSTOPPED(job_status)) {
          ::kill(job, SIGKILL);
          ::waitpid(job, &job_status, 0);
          return 2;
        }
        return WIFEXITED(job_status) && WEXITSTATUS(job_status) == 0 ? 0 : 3;
      },
      [](int) {});
  EXPECT_EQ(status, 0) << "2: the background job was stopped by the terminal";
}

}  // namespace
}  // namespace kobu
