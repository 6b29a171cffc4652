/*
 * Exercises FaultFileSystem over the host's real files: a test arms a fault, works through files_,
 * then checks the bytes left on disk, the names that exist and the operation counts. An injected
 * failure reaches the caller as a FatalError carrying the program's own number, such as
 * kErrorPermissionDenied for EACCES. Setting up and reading back through dir_ bypasses files_, so
 * it neither trips a fault nor adds to a count. Order matters: a fault is armed before the
 * operations it numbers, and what a power cut leaves depends on which writes came before the last
 * sync.
 */
#include "support/fault_file_system.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "host/fatal_error.h"
#include "host/files.h"
#include "support/host_file_system.h"
#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

class FaultFileSystemTest : public ::testing::Test {
 protected:
  // Writes `text` to `name` in one write.
  void Write(const std::string& name, const std::string& text) {
    // Opening keeps existing content and the write goes at the current size, so repeated calls
    // append. Each call opens the file anew, so the nth write of a name is counted across several
    // File objects.
    std::optional<File> file = files_.Open(dir_ / name, OpenMode::kCreateOrOpen);
    file->WriteAt(file->Size(), text);
  }

  // Declared before files_ and so destroyed after it.
  ScopedTempDir dir_;
  FaultFileSystem files_{HostFileSystem()};
};

TEST_F(FaultFileSystemTest, TheNthMatchingOperationFailsWithItsError) {
  files_.FailNth(FaultOperation::kWrite, 2, EACCES, "B");
  Write("A", "1");
  Write("B", "1");
  Write("A", "2");  // writes of other files are not counted for the fault
  try {
    Write("B", "2");
    // FAIL returns from the test body instead of throwing, so the handler below sees only what
    // Write throws.
    FAIL() << "the second write of B must fail";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number(), kErrorPermissionDenied);
  }
  Write("B", "3");  // only the nth fails
  EXPECT_EQ(dir_.Read("A"), "12");
  EXPECT_EQ(dir_.Read("B"), "13");
  // The failed write counts too: two writes of A and three of B.
  EXPECT_EQ(files_.Count(FaultOperation::kWrite), 5);
}

TEST_F(FaultFileSystemTest, FullDiskWritesHalfThenNothing) {
  // Write 1 stores "abcd" whole, write 2 stores "ef" of "efgh" and throws, and write 3 stores
  // nothing and throws, which leaves "abcdef".
  files_.DiskFullFromWrite(2);
  Write("A", "abcd");
  for (const char* text : {"efgh", "ijkl"}) {
    try {
      Write("A", text);
      FAIL() << text;
    } catch (const FatalError& error) {
      EXPECT_EQ(error.number(), kErrorDiskFull) << text;
    }
  }
  EXPECT_EQ(dir_.Read("A"), "abcdef");
}

TEST_F(FaultFileSystemTest, ReadsFailOrComeShortAtTheNthReadOfTheNamedFile) {
  dir_.Write("A", "abcdefgh");
  dir_.Write("B", "abcdefgh");
  files_.FailNth(FaultOperation::kRead, 2, EIO, "B");
  // Both faults number the reads of B, and the failed second read is counted, so the short read is
  // the one right after it.
  files_.ShortReadNth(3, "B");
  std::optional<File> a = files_.Open(dir_ / "A", OpenMode::kRead);
  std::optional<File> b = files_.Open(dir_ / "B", OpenMode::kRead);
  EXPECT_EQ(b->ReadAt(0, 8), "abcdefgh");  // the first read of B
  EXPECT_EQ(a->ReadAt(0, 8), "abcdefgh");  // reads of other files are not counted
  try {
    b->ReadAt(0, 8);
    FAIL() << "the second read of B must fail";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number(), kErrorDeviceIo);
  }
  EXPECT_EQ(b->ReadAt(2, 6), "cde");  // the third gets half of what it asks
  EXPECT_EQ(b->ReadAt(2, 6), "cdefgh");
  // A reader of the whole file reads on past a short read to the end.
  files_.ShortReadNth(1, "A");
  EXPECT_EQ(ReadFile(files_, dir_ / "A"), "abcdefgh");
  // Five reads came before ReadFile, the failed and the short one included, and ReadFile adds
  // three.
  EXPECT_EQ(files_.Count(FaultOperation::kRead), 8);
}

TEST_F(FaultFileSystemTest, ItsOwnReadsOfASyncedFileAreNotCounted) {
  // With no name given, the fault takes the first read of any file. A counted read inside Sync
  // would use it up, so the throw at the end shows that it was still waiting.
  files_.FailNth(FaultOperation::kRead, 1, EIO);
  std::optional<File> file = files_.Open(dir_ / "A", OpenMode::kCreateOrOpen);
  file->WriteAt(0, "abc");
  file->Sync();  // keeps what a power cut leaves by reading the file below
  EXPECT_EQ(files_.Count(FaultOperation::kRead), 0);
  EXPECT_THROW(file->ReadAt(0, 3), FatalError);
}

TEST_F(FaultFileSystemTest, LinkAndRenameFailBeforeChangingAnyName) {
  dir_.Write("from", "x");
  files_.FailNth(FaultOperation::kLink, 1, ENOSPC);
  files_.FailNth(FaultOperation::kRename, 1, EIO);
  EXPECT_THROW(files_.LinkWithoutReplacing(dir_ / "from", dir_ / "to"), FatalError);
  EXPECT_THROW(files_.Rename(dir_ / "from", dir_ / "to"), FatalError);
  EXPECT_FALSE(files_.Status(dir_ / "to"));
  // The link fault is used up by now, and this success also shows that "from" outlived both
  // failures.
  EXPECT_TRUE(files_.LinkWithoutReplacing(dir_ / "from", dir_ / "to"));
  EXPECT_FALSE(files_.LinkWithoutReplacing(dir_ / "from", dir_ / "to"));  // never replaces
}

TEST_F(FaultFileSystemTest, PowerCutKeepsWhatWasSynced) {
  dir_.Write("old", "before");
  {
    std::optional<File> file = files_.Open(dir_ / "old", OpenMode::kCreateOrOpen);
    file->Append(" after");  // never synced
    std::optional<File> synced = files_.Open(dir_ / "synced", OpenMode::kCreateExclusive);
    synced->Append("kept");
    synced->Sync();
    synced->Append(" lost");
    std::optional<File> fresh = files_.Open(dir_ / "fresh", OpenMode::kCreateExclusive);
    fresh->Append("gone");
    std::optional<File> renamed = files_.Open(dir_ / "tmp", OpenMode::kCreateExclusive);
    renamed->Append("moved");
    renamed->Sync();
  }
  // The content was synced under "tmp" and no sync follows the rename, yet the cut must leave it
  // under the new name.
  files_.Rename(dir_ / "tmp", dir_ / "final");
  // Undoes the append to "old", takes "synced" back to its last sync and removes "fresh", which
  // never had one.
  files_.PowerCut();
  EXPECT_EQ(dir_.Read("old"), "before");
  EXPECT_EQ(dir_.Read("synced"), "kept");
  EXPECT_FALSE(files_.Status(dir_ / "fresh"));
  EXPECT_EQ(dir_.Read("final"), "moved");
}

TEST_F(FaultFileSystemTest, SyncOfTheFileSystemKeepsEveryFileAsItWas) {
  dir_.Write("old", "before");
  Write("old", " after");
  Write("fresh", "made");
  std::optional<File> temporary = files_.Open(dir_ / "tmp", OpenMode::kCreateExclusive);
  temporary->Append("linked");
  temporary->Close();
  ASSERT_TRUE(files_.LinkWithoutReplacing(dir_ / "tmp", dir_ / "named"));
  // Leaves "named" as the file's one name before the sync, so what is kept must follow the link,
  // not the name the file was created under.
  files_.Unlink(dir_ / "tmp");
  files_.SyncFileSystem(dir_.path());
  Write("old", " lost");
  Write("late", "never synced");
  files_.PowerCut();
  EXPECT_EQ(dir_.Read("old"), "before after");
  EXPECT_EQ(dir_.Read("fresh"), "made");
  EXPECT_EQ(dir_.Read("named"), "linked");
  EXPECT_FALSE(files_.Status(dir_ / "late"));
  // One call covers several files but counts as a single sync.
  EXPECT_EQ(files_.Count(FaultOperation::kSync), 1);
}

// An unnamed file linked and never synced is gone after a power cut, as a
// new file is; one synced after its link stays. With the old files written
// back, their unsynced changes stay too, and still no unsynced new file.
TEST_F(FaultFileSystemTest, PowerCutOfLinkedUnnamedFilesAndOfOldFilesWrittenBack) {
  for (auto kind : {FaultFileSystem::PowerCutKind::kUnsyncedLost,
                    FaultFileSystem::PowerCutKind::kOldFilesWrittenBack}) {
    const bool written_back = kind == FaultFileSystem::PowerCutKind::kOldFilesWrittenBack;
    // Each kind gets its own directory and fault file system, so nothing recorded for the first
    // cut reaches the second.
    ScopedTempDir dir;
    FaultFileSystem files(HostFileSystem());
    dir.Write("old", "before");
    // Returns false when no unnamed file can be made. The content is the file's own name, so
    // "synced" must read back as "synced".
    auto link_new = [&](const std::string& name) {
      std::optional<File> file = files.CreateUnnamed(dir / "tmp");
      if (!file) return false;
      file->WriteAt(0, name);
      EXPECT_TRUE(files.LinkUnnamed(*file, dir / name));
      return true;
    };
    if (!link_new("synced")) GTEST_SKIP() << "this file system makes no unnamed files";
    files.SyncFileSystem(dir.path());
    link_new("unsynced");
    std::optional<File> old = files.Open(dir / "old", OpenMode::kCreateOrOpen);
    // "marked" and "before" are both six bytes, so the write at 0 replaces the whole content and
    // no mixture can appear.
    old->WriteAt(0, "marked");
    old->Close();
    files.PowerCut(kind);
    EXPECT_EQ(dir.Read("synced"), "synced") << written_back;
    EXPECT_FALSE(files.Status(dir / "unsynced")) << written_back;
    EXPECT_EQ(dir.Read("old"), written_back ? "marked" : "before") << written_back;
  }
}

TEST_F(FaultFileSystemTest, FailFromNthFailsThatOperationAndEveryLaterOne) {
  files_.FailFromNth(FaultOperation::kSync, 2, EIO);
  files_.SyncFileSystem(dir_.path());
  for (int i = 0; i < 3; ++i) {
    try {
      files_.SyncFileSystem(dir_.path());
      // The first sync ran before the loop, so i = 0 is sync 2.
      FAIL() << "sync " << i + 2 << " did not fail";
    } catch (const FatalError&) {
    }
  }
  // One sync that succeeded and three that failed.
  EXPECT_EQ(files_.Count(FaultOperation::kSync), 4);
}

}  // namespace
}  // namespace kobu::testing
