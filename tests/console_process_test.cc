// The programs' consoles seen from outside: on a pipe whose reader is gone
// (the console's text is lost, the work is not), and what the request
// processor shows of the bytes a netmail brings, off a terminal and on a
// UTF-8 pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "importer/text_encoding.h"
#include "support/message_files.h"
#include "support/run_program.h"
#include "support/sample_bbs.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

void ExpectNormalEnd(const RunResult& result, std::string_view program) {
  EXPECT_EQ(result.term_signal, 0) << program;
  EXPECT_EQ(result.exit_status, 0) << program << ": " << result.error_output;
}

// The sample BBS of examples/ set up by running every program: the recipes
// imported, the indexes built, the sample requests answered. Returns the
// subject of every message file in the netmail folder by name.
std::map<std::string, std::string> SetUpSampleBbs(const ScopedTempDir& dir,
                                                  const RunOptions& options) {
  const fs::path examples = CopySampleBbs(dir.path());
  ExpectNormalEnd(
      RunProgram(KOBUEIMP_PATH, {"./db/cooking/", (examples / "recipes/cooking.mmf").string()},
                 dir.path(), options),
      "KOBUEIMP");
  ExpectNormalEnd(
      RunProgram(KOBUEIMP_PATH, {"./db/desserts/", (examples / "recipes/desserts.mmf").string()},
                 dir.path(), options),
      "KOBUEIMP");
  ExpectNormalEnd(RunProgram(KOBUEMNT_PATH, {}, dir.path(), options), "KOBUEMNT");
  ExpectNormalEnd(RunProgram(KOBU_E_PATH, {".\\KOBU_E.CFG", "/NOCAT"}, dir.path(), options),
                  "KOBU_E");
  std::map<std::string, std::string> subjects;
  for (const auto& entry : fs::directory_iterator(dir / "netmail")) {
    const std::string name = entry.path().filename().string();
    const std::string bytes = dir.Read("netmail/" + name);
    subjects[name] = bytes.size() < 144 ? bytes : bytes.substr(72, bytes.find('\0', 72) - 72);
  }
  return subjects;
}

// As under "| head -c 10": each program's console on a pipe no one reads.
// The work must be what it is with a console someone reads: the same
// database, index and count files and the same replies.
TEST(ConsoleProcessTest, EveryProgramFinishesItsWorkWhenNoOneReadsItsConsole) {
  ScopedTempDir read_dir;
  ScopedTempDir closed_dir;
  const std::map<std::string, std::string> read = SetUpSampleBbs(read_dir, RunOptions{});
  RunOptions closed;
  closed.output_closed = true;
  const std::map<std::string, std::string> unread = SetUpSampleBbs(closed_dir, closed);

  EXPECT_GT(read.size(), 2u) << "the sample requests are answered";
  EXPECT_EQ(unread, read);
  for (const char* name :
       {"db/cooking/INDEX.MME", "db/cooking/KOBU_ET.MAX", "db/cooking/KOBU_EC.MAX",
        "db/desserts/KOBU_Et.CDF", "db/desserts/KOBU_ET.MAX"}) {
    ASSERT_TRUE(read_dir.Exists(name)) << name;
    EXPECT_EQ(closed_dir.Read(name), read_dir.Read(name)) << name;
  }
  EXPECT_FALSE(closed_dir.Exists("WORK.TTL"));
  EXPECT_FALSE(closed_dir.Exists("KOBU_E.ERR"));
  EXPECT_TRUE(closed_dir.Exists("KOBU_E.LOG"));
}

// A working directory with the example configuration and language file, a
// database of nothing (count files only) and one HELP request from `from`.
void SetUpHelpRequest(const ScopedTempDir& dir, std::string_view from) {
  const fs::path examples = fs::path(KOBU_SOURCE_DIR) / "examples";
  for (const char* name : {"KOBU_E.CFG", "KOBU_E.LNG"}) fs::copy_file(examples / name, dir / name);
  for (const char* db : {"db/cooking/", "db/desserts/"}) {
    dir.Write(std::string(db) + "KOBU_ET.MAX", "0\r\n");
    dir.Write(std::string(db) + "KOBU_EC.MAX", "0\r\n");
  }
  dir.Write("netmail/1.msg",
            MessageFileBytes(NetmailHeader("KOBUSERVE", from, 250, 101), "HELP\r"));
}

// The sender's name as the processing loop shows it: folded to upper case,
// a to z only.
constexpr std::string_view kHostileName =
    "Eve\x1b[2J\a\x9b"
    "31m";

// Off a terminal (cron mail, the journal) as on one, the locale tells the
// reader's character set: code page 437 as UTF-8 in a UTF-8 locale, the
// bytes as they are with LC_ALL=C; control bytes as "?" in both.
TEST(ConsoleProcessTest, OffATerminalControlBytesAreQuestionMarksAndTheLocaleRulesTheCharset) {
  const struct {
    const char* locale;
    std::string shown_name;  // Müller Eve ESC[2J BEL CSI 31m, as the console shows it
    bool utf8;
  } kCases[] = {
      {"LC_ALL=C",
       "M\x9aLLER EVE?[2J?\x9b"
       "31M of (",
       false},
      {"LC_ALL=C.UTF-8",
       "M\xc3\x9cLLER EVE?[2J?\xc2\xa2"
       "31M of (",
       true},
  };
  for (const auto& c : kCases) {
    ScopedTempDir dir;
    SetUpHelpRequest(dir, std::string("M\x9aller ") + std::string(kHostileName));
    RunOptions options;
    options.environment = std::vector<std::string>{c.locale};
    const RunResult result = RunProgram(KOBU_E_PATH, {".\\KOBU_E.CFG"}, dir.path(), options);
    ASSERT_EQ(result.exit_status, 0) << c.locale << result.output;
    EXPECT_NE(result.output.find(c.shown_name), std::string::npos) << c.locale << result.output;
    EXPECT_EQ(IsValidUtf8(result.output), c.utf8) << c.locale;
    for (char ch : result.output) {
      const unsigned char byte = static_cast<unsigned char>(ch);
      EXPECT_TRUE(byte >= 0x20 || ch == '\n') << c.locale << ": control byte " << int{byte};
      if (byte < 0x20 && ch != '\n') break;
    }
    EXPECT_TRUE(dir.Exists("netmail/2.msg")) << c.locale;
    // The activity log holds code page 437, whatever the locale, and no
    // control byte of the name.
    EXPECT_NE(dir.Read("KOBU_E.LOG")
                  .find("R           M\x9aLLER EVE?[2J?\x9b"
                        "31M of ("),
              std::string::npos)
        << c.locale;
  }
}

// Runs KOBU_E on a new pseudo-terminal (its controlling terminal, standard
// input and output) of `size` (nullptr: one that tells no size) in `dir`
// with LC_ALL=C.UTF-8, and returns what it wrote.
std::string RunOnUtf8Terminal(const fs::path& dir, int& exit_status,
                              const winsize* size = nullptr) {
  std::vector<std::string> texts = {KOBU_E_PATH, ".\\KOBU_E.CFG", "LC_ALL=C.UTF-8"};
  char* argv[] = {texts[0].data(), texts[1].data(), nullptr};
  char* envp[] = {texts[2].data(), nullptr};
  const std::string dir_text = dir.string();
  int master = -1;
  winsize given = size != nullptr ? *size : winsize{};
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, size != nullptr ? &given : nullptr);
  if (pid < 0) return "";
  if (pid == 0) {
    if (::chdir(dir_text.c_str()) != 0) ::_exit(126);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
  }
  std::string output;
  for (;;) {
    // A guard against a program that hangs, not a speed test.
    pollfd ready = {master, POLLIN, 0};
    if (::poll(&ready, 1, 60000) <= 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once the program has ended
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(master);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

TEST(ConsoleProcessTest, OnAUtf8TerminalNamesAreShownAsUtf8AndNoOutsideEscapeGetsThrough) {
  ScopedTempDir dir;
  // Code page 437: 0x9A is U+00DC, 0x9B U+00A2.
  SetUpHelpRequest(dir, std::string("M\x9aller ") + std::string(kHostileName));
  int exit_status = -1;
  const std::string output = RunOnUtf8Terminal(dir.path(), exit_status);
  ASSERT_EQ(exit_status, 0) << output;
  EXPECT_NE(output.find("M\xc3\x9cLLER EVE?[2J?\xc2\xa2"
                        "31M of ("),
            std::string::npos)
      << output;
  EXPECT_TRUE(IsValidUtf8(output)) << output;
  // Every escape is one of the program's own cursor sequences.
  for (std::size_t at = output.find('\x1b'); at != std::string::npos;
       at = output.find('\x1b', at + 1)) {
    std::size_t end = at + 1;
    bool own = end < output.size() && output[end] == '[';
    for (++end; own && end < output.size() &&
                (std::isdigit(static_cast<unsigned char>(output[end])) || output[end] == ';');
         ++end) {
    }
    own = own && end < output.size() && (output[end] == 'H' || output[end] == 'J');
    EXPECT_TRUE(own) << "escape at " << at << ": " << output.substr(at, 12);
  }
  // One message taken, one beep of the program's own; the sender's BEL is a "?".
  EXPECT_EQ(std::count(output.begin(), output.end(), '\a'), 1) << output;
}

// The rows of every cursor position ("ESC [ row ; column H") in `output`.
std::vector<int> PositionedRows(const std::string& output) {
  std::vector<int> rows;
  for (std::size_t at = output.find("\x1b["); at != std::string::npos;
       at = output.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    int row = 0;
    while (end < output.size() && std::isdigit(static_cast<unsigned char>(output[end]))) {
      row = row * 10 + (output[end++] - '0');
    }
    if (end < output.size() && output[end] == ';') {
      while (++end < output.size() && std::isdigit(static_cast<unsigned char>(output[end]))) {
      }
      if (end < output.size() && output[end] == 'H') rows.push_back(row);
    }
  }
  return rows;
}

// The screen of 80 by 25 is drawn on the last rows of a larger terminal,
// without row positions on a smaller one, and the prompt comes back on a
// clean line: the output ends with a line end.
TEST(ConsoleProcessTest, TheScreenFitsTheTerminalAndThePromptComesBackOnACleanLine) {
  const struct {
    unsigned short rows;
    unsigned short columns;
    int first_row;  // of the screen of 25; 0: no row positions at all
  } kCases[] = {
      {40, 100, 16},
      {25, 80, 1},
      {24, 80, 0},
      {50, 60, 0},
  };
  for (const auto& c : kCases) {
    ScopedTempDir dir;
    SetUpHelpRequest(dir, "Ann Cook");
    const winsize size = {c.rows, c.columns, 0, 0};
    int exit_status = -1;
    const std::string output = RunOnUtf8Terminal(dir.path(), exit_status, &size);
    const std::string where = std::to_string(c.columns) + "x" + std::to_string(c.rows);
    ASSERT_EQ(exit_status, 0) << where << output;
    ASSERT_TRUE(dir.Exists("netmail/2.msg")) << where;
    const std::vector<int> rows = PositionedRows(output);
    if (c.first_row == 0) {
      EXPECT_TRUE(rows.empty()) << where << output;
      EXPECT_EQ(output.find("\x1b[2J"), std::string::npos) << where;
    } else {
      ASSERT_FALSE(rows.empty()) << where;
      EXPECT_EQ(*std::min_element(rows.begin(), rows.end()), c.first_row) << where << output;
      EXPECT_LE(*std::max_element(rows.begin(), rows.end()), c.rows) << where << output;
      // Clearing the screen leaves the cursor at the top of the screen of 25.
      EXPECT_NE(output.find("\x1b[2J\x1b[" + std::to_string(c.first_row) + ";1H"),
                std::string::npos)
          << where;
    }
    EXPECT_TRUE(output.ends_with("\r\n")) << where << output;
    EXPECT_NE(output.find("Processed 1 request(s) to KOBUSERVE_Enhanced"), std::string::npos)
        << where;
  }
}

}  // namespace
}  // namespace kobu::testing
