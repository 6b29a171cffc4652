/*
 * Takes locks through AcquireLock on one path in a temporary directory and checks when a second
 * attempt succeeds. A lock lasts as long as the FileLock it returned, so the tests steer it by
 * scope, or by ending a child process.
 */
#include "host/file_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "host/fatal_error.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class FileLockTest : public ::testing::Test {
 protected:
  fs::path LockPath() const { return dir_.path() / "KOBU_E.LCK"; }
  testing::ScopedTempDir dir_;
  PosixFileSystem files_;
};

// flock locks belong to the open file, so a second open in the same process
// conflicts as another process's would.
TEST_F(FileLockTest, LocksConflictAsTheirModesSay) {
  const struct {
    LockMode held;
    LockMode wanted;
    bool granted;
  } kCases[] = {
      {LockMode::kShared, LockMode::kShared, true},
      {LockMode::kShared, LockMode::kExclusive, false},
      {LockMode::kExclusive, LockMode::kShared, false},
      {LockMode::kExclusive, LockMode::kExclusive, false},
  };
  for (const auto& c : kCases) {
    // Lives to the end of the loop body, so each case starts with the file unlocked.
    std::optional<FileLock> held = AcquireLock(files_, LockPath(), c.held, 0ms);
    ASSERT_TRUE(held.has_value());
    // A refusal is an empty optional, not an exception: exclusive wanted against shared held must
    // give false.
    EXPECT_EQ(AcquireLock(files_, LockPath(), c.wanted, 30ms).has_value(), c.granted)
        << static_cast<int>(c.held) << " " << static_cast<int>(c.wanted);
  }
}

TEST_F(FileLockTest, ALockGivenUpCanBeTakenAgain) {
  { std::optional<FileLock> first = AcquireLock(files_, LockPath(), LockMode::kExclusive, 0ms); }
  EXPECT_TRUE(AcquireLock(files_, LockPath(), LockMode::kExclusive, 0ms).has_value());
  // The file outlives the lock, so its presence alone does not mean that someone holds it.
  EXPECT_TRUE(fs::is_regular_file(LockPath()));
}

TEST_F(FileLockTest, ALockOfADeadProcessIsNotStale) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PosixFileSystem files;
    std::optional<FileLock> lock = AcquireLock(files, LockPath(), LockMode::kExclusive, 0ms);
    // _exit runs no destructors: the lock is dropped by the kernel closing the descriptor, and the
    // child does not clean up the parent's temporary directory.
    _exit(lock ? 0 : 1);  // dies holding it
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(AcquireLock(files_, LockPath(), LockMode::kExclusive, 0ms).has_value());
}

TEST_F(FileLockTest, ASymbolicLinkIsNotFollowed) {
  const fs::path target = dir_.path() / "target";
  // The target does not exist, so an open that followed the link and created the file would leave
  // it behind for the last check to find.
  fs::create_symlink(target, LockPath());
  try {
    AcquireLock(files_, LockPath(), LockMode::kExclusive, 0ms);
    ADD_FAILURE() << "the link was followed";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number(), kErrorBadFileName);
  }
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace kobu
