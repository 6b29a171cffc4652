// Files in the netmail area that are named like messages but cannot be
// taken: a FIFO, a directory, a symbolic link, a request the robot may not
// write. Each is passed over, left as it is and named on the console after
// the scan's count line; the messages before and after it are answered. The request processor is
// run as a process on the example configuration and language file.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "common/stored_message.h"
#include "processor/netmail_scan.h"
#include "support/message_files.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

namespace fs = std::filesystem;

std::string HelpRequest(std::string_view from) {
  return MessageFileBytes(NetmailHeader("KOBUSERVE", from, 250, 101), "HELP\r");
}

bool Received(const std::string& message) {
  return message.size() > kAttributeOffset &&
         (static_cast<unsigned char>(message[kAttributeOffset]) & kAttributeReceived) != 0;
}

TEST(OddMessageFilesTest, AFileThatIsNoRegularFileIsPassedOverAndNamed) {
  const struct {
    const char* kind;
    // Makes netmail/9.msg in the working directory `dir`; `outside` is a
    // request message that lies outside the netmail area.
    std::function<void(const ScopedTempDir& dir, const fs::path& outside)> make;
    std::string_view notice = kNotRegularFileNotice;
  } kCases[] = {
      {"FIFO",
       [](const ScopedTempDir& dir, const fs::path&) {
         ASSERT_EQ(::mkfifo((dir / "netmail/9.msg").c_str(), 0644), 0);
       }},
      {"directory", [](const ScopedTempDir& dir,
                       const fs::path&) { fs::create_directory(dir / "netmail/9.msg"); }},
      {"symbolic link to a request outside",
       [](const ScopedTempDir& dir, const fs::path& outside) {
         fs::create_symlink(outside, dir / "netmail/9.msg");
       }},
      {"symbolic link to a directory",
       [](const ScopedTempDir& dir, const fs::path&) {
         fs::create_directory(dir / "elsewhere");
         fs::create_directory_symlink(dir / "elsewhere", dir / "netmail/9.msg");
       }},
      {"dangling symbolic link",
       [](const ScopedTempDir& dir, const fs::path&) {
         fs::create_symlink(dir / "nothing.msg", dir / "netmail/9.msg");
       }},
      // Not passed over as no regular file, but as one with a second name.
      {"hard link to a request outside",
       [](const ScopedTempDir& dir, const fs::path& outside) {
         fs::create_hard_link(outside, dir / "netmail/9.msg");
       },
       kMoreThanOneLinkNotice},
  };
  for (const auto& c : kCases) {
    ScopedTempDir dir;
    const fs::path examples = fs::path(KOBU_SOURCE_DIR) / "examples";
    for (const char* name : {"KOBU_E.CFG", "KOBU_E.LNG"})
      fs::copy_file(examples / name, dir / name);
    for (const char* db : {"db/cooking/", "db/desserts/"}) {
      dir.Write(std::string(db) + "KOBU_ET.MAX", "0\r\n");
      dir.Write(std::string(db) + "KOBU_EC.MAX", "0\r\n");
    }
    dir.Write("netmail/2.msg", HelpRequest("Ann Cook"));
    dir.Write("netmail/10.msg", HelpRequest("Bob Baker"));
    dir.Write("outside.msg", HelpRequest("Eve"));
    c.make(dir, dir / "outside.msg");
    const fs::file_type type = fs::symlink_status(dir / "netmail/9.msg").type();

    const RunResult result = RunProgram(KOBU_E_PATH, {".\\KOBU_E.CFG"}, dir.path());
    EXPECT_EQ(result.exit_status, 0) << c.kind << "\n" << result.output;
    EXPECT_NE(result.output.find("Found 10 Messages, and .. 2 requests\n" + std::string(c.notice) +
                                 ".\\NETMAIL\\9.msg\n"),
              std::string::npos)
        << c.kind << "\n"
        << result.output;
    EXPECT_TRUE(Received(dir.Read("netmail/2.msg"))) << c.kind;
    EXPECT_TRUE(Received(dir.Read("netmail/10.msg"))) << c.kind;
    EXPECT_TRUE(dir.Exists("netmail/11.msg") && dir.Exists("netmail/12.msg")) << c.kind;
    EXPECT_FALSE(dir.Exists("netmail/13.msg")) << c.kind;
    EXPECT_EQ(fs::symlink_status(dir / "netmail/9.msg").type(), type) << c.kind;
    EXPECT_EQ(dir.Read("outside.msg"), HelpRequest("Eve")) << c.kind;
  }
}

// True when the user `user` may run the program at `path`: every directory
// above it must let that user through (a clone under /root or a home of
// mode 0700 does not). Asked in a child that becomes the user.
bool UserMayRun(const passwd& user, const fs::path& path) {
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const bool may = ::setgid(user.pw_gid) == 0 && ::setuid(user.pw_uid) == 0 &&
                     ::access(path.c_str(), X_OK) == 0;
    ::_exit(may ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A request file of another user with mode 444, as a tosser running under
// its own account leaves it: the robot, run as a user of its own, may read
// it but not mark it, so it must not take it.
TEST(OddMessageFilesTest, ARequestTheRobotMayNotWriteIsPassedOverAndNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "running the robot as another user needs root";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody to run the robot as";
  ScopedTempDir dir;
  const fs::path examples = fs::path(KOBU_SOURCE_DIR) / "examples";
  for (const char* name : {"KOBU_E.CFG", "KOBU_E.LNG"}) fs::copy_file(examples / name, dir / name);
  for (const char* db : {"db/cooking/", "db/desserts/"}) {
    dir.Write(std::string(db) + "KOBU_ET.MAX", "0\r\n");
    dir.Write(std::string(db) + "KOBU_EC.MAX", "0\r\n");
  }
  dir.Write("netmail/2.msg", HelpRequest("Ann Cook"));
  dir.Write("netmail/9.msg", HelpRequest("Carol"));
  dir.Write("netmail/10.msg", HelpRequest("Bob Baker"));
  // The folders and the other requests are the robot's to write; 9.msg stays
  // the test's (root's), readable by all.
  for (const fs::path& folder : {dir.path(), dir / "netmail"}) {
    fs::permissions(folder, fs::perms::all);
  }
  fs::permissions(dir / "netmail/2.msg", fs::perms::all);
  fs::permissions(dir / "netmail/10.msg", fs::perms::all);
  fs::permissions(dir / "netmail/9.msg",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // The program is run from a copy beside the files: the build folder may
  // lie where the other user cannot enter.
  const fs::path program = dir / "bin" / fs::path(KOBU_E_PATH).filename();
  fs::create_directories(program.parent_path());
  fs::copy_file(KOBU_E_PATH, program);
  fs::permissions(program.parent_path(), fs::perms::all);
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  if (!UserMayRun(*nobody, program)) {
    GTEST_SKIP() << "the user nobody cannot reach " << program
                 << " (a temporary folder under a folder closed to others)";
  }

  RunOptions options;
  options.user = {{nobody->pw_uid, nobody->pw_gid}};
  const RunResult result = RunProgram(program.string(), {".\\KOBU_E.CFG"}, dir.path(), options);
  EXPECT_EQ(result.exit_status, 0) << result.output << result.error_output;
  EXPECT_NE(result.output.find("Found 10 Messages, and .. 2 requests\n" +
                               std::string(kNotWritableNotice) + ".\\NETMAIL\\9.msg\n"),
            std::string::npos)
      << result.output;
  EXPECT_TRUE(Received(dir.Read("netmail/2.msg")));
  EXPECT_TRUE(Received(dir.Read("netmail/10.msg")));
  EXPECT_EQ(dir.Read("netmail/9.msg"), HelpRequest("Carol"));
  EXPECT_TRUE(dir.Exists("netmail/11.msg") && dir.Exists("netmail/12.msg"));
  EXPECT_FALSE(dir.Exists("netmail/13.msg"));
}

}  // namespace
}  // namespace kobu::testing
