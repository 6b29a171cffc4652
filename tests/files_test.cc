#include "host/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/fatal_error.h"
#include "host/line_sort.h"
#include "support/fault_file_system.h"
#include "support/host_file_system.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

namespace fs = std::filesystem;
using testing::HostFileSystem;
using testing::ScopedTempDir;

template <typename Operation>
int ErrorNumberOf(Operation operation) {
  try {
    operation();
  } catch (const FatalError& error) {
    return error.number();
  }
  return -1;
}

class FilesTest : public ::testing::Test {
 protected:
  ScopedTempDir dir_;
};

// A file system that keeps names of its own: "ALIAS" is its name for the
// file "real.txt" on the disk.
class AliasFileSystem : public testing::FaultFileSystem {
 public:
  AliasFileSystem() : FaultFileSystem(HostFileSystem()) {}
  std::optional<fs::path> FindExisting(const fs::path& path) override {
    return path.filename() == "ALIAS" ? path.parent_path() / "real.txt"
                                      : FaultFileSystem::FindExisting(path);
  }
  fs::path NameForCreate(const fs::path& path) override {
    return path.filename() == "ALIAS" ? path.parent_path() / "real.txt"
                                      : FaultFileSystem::NameForCreate(path);
  }
};

TEST_F(FilesTest, TheHelpersFindNamesThroughTheFileSystem) {
  AliasFileSystem files;
  WriteFile(files, dir_ / "ALIAS", "written");
  EXPECT_EQ(dir_.Read("real.txt"), "written");
  EXPECT_FALSE(dir_.Exists("ALIAS"));
  EXPECT_EQ(ReadFile(files, dir_ / "ALIAS"), "written");
  EXPECT_EQ(FileLength(files, dir_ / "ALIAS"), 7u);
  AppendToFile(files, dir_ / "ALIAS", "!");
  EXPECT_EQ(dir_.Read("real.txt"), "written!");
  DeleteIfExists(files, dir_ / "ALIAS");
  EXPECT_FALSE(dir_.Exists("real.txt"));
}

// Each name is deleted as DeleteIfExists deletes it: the name as written,
// else the first of its other spellings, in a directory found in any
// spelling; one listing serves every name of a directory.
TEST_F(FilesTest, DeleteEachIfExistsTakesTheNamesAsDeleteIfExists) {
  const struct {
    const char* name;
    std::vector<std::string> present;  // in the directory "Work"
    std::vector<std::string> left;
  } kCases[] = {
      {"as written", {"KOBU_E.SMA", "keep.txt"}, {"keep.txt"}},
      {"another spelling", {"kobu_e.sma"}, {}},
      {"written and another", {"KOBU_E.SMA", "kobu_e.sma"}, {"kobu_e.sma"}},
      {"the first of two others", {"kobu_e.SMA", "Kobu_E.sma"}, {"kobu_e.SMA"}},
      {"missing", {"other.sma"}, {"other.sma"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    fs::create_directory(dir.path() / "Work");
    for (const std::string& name : c.present) dir.Write("Work/" + name, "x");
    dir.Write("TOP.TMP", "x");
    const fs::path paths[] = {dir.path() / "WORK" / "KOBU_E.SMA", dir.path() / "top.tmp",
                              dir.path() / "missing" / "KOBU_E.SMA"};
    DeleteEachIfExists(HostFileSystem(), paths);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path() / "Work")) {
      left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left);
    EXPECT_FALSE(dir.Exists("TOP.TMP"));
  }
}

// Status of a file, a directory, a missing name, a link to a file (what it
// points to) and a link that points nowhere (the link itself).
TEST_F(FilesTest, StatusOfEveryKindOfName) {
  dir_.Write("file", "12345");
  std::filesystem::create_directory(dir_.path() / "dir");
  std::filesystem::create_symlink(dir_.path() / "file", dir_.path() / "to-file");
  std::filesystem::create_symlink(dir_.path() / "nothing", dir_.path() / "to-nothing");
  const struct {
    std::string name;
    bool exists;
    bool is_directory;
    bool is_regular;  // the name itself, not what a link points to
    std::uintmax_t size;
  } kCases[] = {{"file", true, false, true, 5},
                {"dir", true, true, false, 0},
                {"missing", false, false, false, 0},
                {"to-file", true, false, false, 5},
                {"to-nothing", true, false, false, 0}};
  for (const auto& c : kCases) {
    const std::optional<DirectoryEntry> entry = HostFileSystem().Status(dir_.path() / c.name);
    ASSERT_EQ(entry.has_value(), c.exists) << c.name;
    if (!entry) continue;
    EXPECT_EQ(entry->name, c.name) << c.name;
    EXPECT_EQ(entry->is_directory, c.is_directory) << c.name;
    EXPECT_EQ(entry->is_regular, c.is_regular) << c.name;
    if (c.name != "to-nothing") {
      EXPECT_EQ(entry->size, c.size) << c.name;
    }
  }
  // The listings tell the same kinds.
  for (const auto& listing : {HostFileSystem().ListDirectory(dir_.path()),
                              HostFileSystem().ListDirectoryNames(dir_.path())}) {
    ASSERT_EQ(listing.size(), 4u);
    for (const DirectoryEntry& entry : listing) {
      for (const auto& c : kCases) {
        if (c.name != entry.name) continue;
        EXPECT_EQ(entry.is_directory, c.is_directory) << c.name;
        EXPECT_EQ(entry.is_regular, c.is_regular) << c.name;
      }
    }
  }
}

// A directory is never opened as a file, in any mode: for writing the open
// itself fails, for reading the file system's check does.
TEST_F(FilesTest, OpeningADirectoryAsAFileFails) {
  std::filesystem::create_directory(dir_.path() / "dir");
  for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadWrite, OpenMode::kCreateOrOpen,
                        OpenMode::kCreateOrTruncate, OpenMode::kAppend}) {
    EXPECT_THROW(HostFileSystem().Open(dir_.path() / "dir", mode), FatalError)
        << static_cast<int>(mode);
  }
}

// More parts than one call of the host takes, empty ones among them, after
// what the file holds; the same through a file system that writes each part
// with Append.
TEST_F(FilesTest, AppendAllWritesThePartsInOrderAfterTheFile) {
  std::vector<std::string> parts;
  std::string joined = "before\n";
  for (std::size_t i = 0; i < 3000; ++i) {
    parts.push_back(i % 7 == 3 ? std::string()
                               : std::string(1 + i % 13, static_cast<char>('a' + i % 26)));
    joined += parts.back();
  }
  testing::FaultFileSystem wrapping(HostFileSystem());
  const struct {
    const char* name;
    FileSystem* files;
  } kCases[] = {{"host", &HostFileSystem()}, {"wrapping", &wrapping}};
  for (const auto& c : kCases) {
    const fs::path path = dir_ / c.name;
    AppendToFile(*c.files, path, "before\n");
    std::optional<File> file = c.files->Open(path, OpenMode::kAppend);
    file->AppendAll(parts);
    file->Close();
    EXPECT_EQ(ReadFile(HostFileSystem(), path), joined) << c.name;
  }
}

// A file made without a name is seen by nobody until it is linked, whole;
// it never replaces a file, and one never linked leaves nothing.
TEST_F(FilesTest, AnUnnamedFileAppearsOnlyWhenLinkedAndNeverReplacesOne) {
  FileSystem& files = HostFileSystem();
  std::optional<File> file = files.CreateUnnamed(dir_ / "KOBU_E.$$$");
  if (!file) GTEST_SKIP() << "this file system makes no unnamed files";
  file->WriteAt(0, "the reply");
  EXPECT_TRUE(fs::is_empty(dir_.path()));
  dir_.Write("1.MSG", "another program's");
  EXPECT_FALSE(files.LinkUnnamed(*file, dir_ / "1.MSG"));
  EXPECT_EQ(dir_.Read("1.MSG"), "another program's");
  EXPECT_TRUE(files.LinkUnnamed(*file, dir_ / "2.MSG"));
  file->Close();
  EXPECT_EQ(dir_.Read("2.MSG"), "the reply");
  {
    std::optional<File> dropped = files.CreateUnnamed(dir_ / "KOBU_E.$$$");
    ASSERT_TRUE(dropped);
    dropped->WriteAt(0, "never linked");
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1.MSG", "2.MSG"}));
  EXPECT_EQ(ErrorNumberOf([&] { files.CreateUnnamed(dir_ / "missing" / "x"); }),
            kErrorPathNotFound);
}

// A process that is not root links an unnamed file too: by its descriptor
// where the kernel lets it (newer ones do), else through /proc. Shown in a
// child process that gives up root, so only where the tests run as root.
TEST_F(FilesTest, AProcessWithoutRootLinksAnUnnamedFileAsWell) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run a child as another user";
  if (!HostFileSystem().CreateUnnamed(dir_ / "x")) GTEST_SKIP() << "no unnamed files here";
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As the user nobody; the exit status tells what went wrong.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    try {
      std::optional<File> file = HostFileSystem().CreateUnnamed(dir_ / "KOBU_E.$$$");
      if (!file) ::_exit(11);
      file->WriteAt(0, "by nobody");
      if (!HostFileSystem().LinkUnnamed(*file, dir_ / "7.MSG")) ::_exit(12);
      if (HostFileSystem().LinkUnnamed(*file, dir_ / "7.MSG")) ::_exit(13);
      file->Close();
    } catch (...) {
      ::_exit(14);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir_.Read("7.MSG"), "by nobody");
}

TEST_F(FilesTest, ReadFileReturnsTheBytes) {
  const std::string bytes("a\r\nb\0c\xff", 7);
  dir_.Write("data.bin", bytes);
  EXPECT_EQ(ReadFile(HostFileSystem(), dir_ / "data.bin"), bytes);
  EXPECT_EQ(ReadFile(HostFileSystem(), dir_ / "DATA.BIN"), bytes);
}

TEST_F(FilesTest, ReadFileOfAMissingFileIsFileNotFound) {
  EXPECT_EQ(ErrorNumberOf([&] { ReadFile(HostFileSystem(), dir_ / "missing.txt"); }),
            kErrorFileNotFound);
}

TEST_F(FilesTest, ReadFileInAMissingDirectoryIsPathNotFound) {
  EXPECT_EQ(ErrorNumberOf([&] { ReadFile(HostFileSystem(), dir_ / "nodir/missing.txt"); }),
            kErrorPathNotFound);
}

TEST_F(FilesTest, MissingFileInADirectoryOfOtherCaseIsFileNotFound) {
  // The directory is there, spelt differently: the file is what is missing.
  dir_.Write("Db/INDEX.MME", "");
  EXPECT_EQ(ErrorNumberOf([&] { ReadFile(HostFileSystem(), dir_ / "DB/KOBU_Et.MAX"); }),
            kErrorFileNotFound);
}

TEST_F(FilesTest, ReadFileIfPresent) {
  EXPECT_EQ(ReadFileIfPresent(HostFileSystem(), dir_ / "missing"), std::nullopt);
  EXPECT_EQ(ReadFileIfPresent(HostFileSystem(), dir_ / "nodir/missing"), std::nullopt);
  dir_.Write("here", "x");
  EXPECT_EQ(ReadFileIfPresent(HostFileSystem(), dir_ / "HERE"), std::optional<std::string>("x"));
}

TEST_F(FilesTest, FileLengthAndContent) {
  dir_.Write("empty.cfg", "");
  dir_.Write("one.cfg", "1");
  EXPECT_EQ(FileLength(HostFileSystem(), dir_ / "missing.cfg"), 0u);
  EXPECT_EQ(FileLength(HostFileSystem(), dir_ / "EMPTY.CFG"), 0u);
  EXPECT_EQ(FileLength(HostFileSystem(), dir_ / "ONE.CFG"), 1u);
  EXPECT_FALSE(FileHasContent(HostFileSystem(), dir_ / "missing.cfg"));
  EXPECT_FALSE(FileHasContent(HostFileSystem(), dir_ / "empty.cfg"));
  EXPECT_TRUE(FileHasContent(HostFileSystem(), dir_ / "One.Cfg"));
  fs::create_directory(dir_ / "adir");
  EXPECT_FALSE(FileHasContent(HostFileSystem(), dir_ / "adir"));
}

TEST_F(FilesTest, WriteFileCreatesAndTruncates) {
  WriteFile(HostFileSystem(), dir_ / "out.txt", "long text");
  WriteFile(HostFileSystem(), dir_ / "out.txt", "short");
  EXPECT_EQ(dir_.Read("out.txt"), "short");
}

TEST_F(FilesTest, WriteFileReusesTheSpellingOnDisk) {
  dir_.Write("Db/kobu_et.max", "old");
  WriteFile(HostFileSystem(), dir_ / "DB/KOBU_ET.MAX", "12\r\n");
  EXPECT_EQ(dir_.Read("Db/kobu_et.max"), "12\r\n");
  EXPECT_FALSE(dir_.Exists("Db/KOBU_ET.MAX"));
  EXPECT_FALSE(dir_.Exists("DB"));
}

TEST_F(FilesTest, WriteFileInAMissingDirectoryIsPathNotFound) {
  EXPECT_EQ(ErrorNumberOf([&] { WriteFile(HostFileSystem(), dir_ / "nodir/out.txt", "x"); }),
            kErrorPathNotFound);
}

TEST_F(FilesTest, AppendToFileNeverTruncates) {
  AppendToFile(HostFileSystem(), dir_ / "KOBU_E.ERR", "one\r\n");
  AppendToFile(HostFileSystem(), dir_ / "kobu_e.err", "two\r\n");
  EXPECT_EQ(dir_.Read("KOBU_E.ERR"), "one\r\ntwo\r\n");
  EXPECT_FALSE(dir_.Exists("kobu_e.err"));
}

TEST_F(FilesTest, ReplaceFileAtomicallyLeavesOnlyTheNewFile) {
  dir_.Write("Work.ttl", "old content");
  ReplaceFileAtomically(HostFileSystem(), dir_ / "WORK.TTL", "new");
  EXPECT_EQ(dir_.Read("Work.ttl"), "new");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"Work.ttl"});
}

// The new file is synced before it takes the old one's place: after a power
// cut there is the new file, never an empty or a missing one.
TEST_F(FilesTest, ReplaceFileAtomicallySurvivesAPowerCut) {
  dir_.Write("KOBU_ET.MAX", "7\r\n");
  testing::FaultFileSystem files(HostFileSystem());
  ReplaceFileAtomically(files, dir_ / "KOBU_ET.MAX", "9\r\n");
  files.PowerCut();
  EXPECT_EQ(dir_.Read("KOBU_ET.MAX"), "9\r\n");
  // The file's data, then its directory.
  EXPECT_EQ(files.Count(testing::FaultOperation::kSync), 2);
}

TEST_F(FilesTest, DeleteIfExists) {
  DeleteIfExists(HostFileSystem(), dir_ / "missing.tmp");        // no error
  DeleteIfExists(HostFileSystem(), dir_ / "nodir/missing.tmp");  // no error either
  dir_.Write("kobuewrk.tmp", "x");
  DeleteIfExists(HostFileSystem(), dir_ / "KOBUEWRK.TMP");
  EXPECT_FALSE(dir_.Exists("kobuewrk.tmp"));
}

TEST_F(FilesTest, SortLinesInPlaceByteOrder) {
  const struct {
    std::string_view name;
    std::string_view input;
    std::string_view expected;
  } kCases[] = {
      {"crlf", "b\r\na\r\nc\r\n", "a\r\nb\r\nc\r\n"},
      {"lf", "b\na\nc\n", "a\r\nb\r\nc\r\n"},
      {"no final line end", "b\r\nc\r\na", "a\r\nb\r\nc\r\n"},
      {"lf without final line end", "zz\nz", "z\r\nzz\r\n"},
      {"mixed", "2\n1\r\n", "1\r\n2\r\n"},
      {"whole line is the key", "001,002,3,B\r\n001,002,3,A\r\n001,001,9,Z\r\n",
       "001,001,9,Z\r\n001,002,3,A\r\n001,002,3,B\r\n"},
      {"equal lines become neighbours", "x\r\ny\r\nx\r\n", "x\r\nx\r\ny\r\n"},
      {"bytes above 127 after letters", "\xe9t\xe9\r\nzebra\r\n", "zebra\r\n\xe9t\xe9\r\n"},
      {"upper before lower", "apple\r\nBanana\r\n", "Banana\r\napple\r\n"},
      {"empty line sorts first", "b\r\n\r\na\r\n", "\r\na\r\nb\r\n"},
      {"empty file", "", ""},
      // Lines alike in their first 16 bytes, and bytes of 0 against a line end.
      {"alike past sixteen bytes",
       "ABCDEFGHIJKLMNOPz\r\nABCDEFGHIJKLMNOPa\r\nABCDEFGHIJKLMNOP\r\nABCDEFGHIJKLMNOPa\r\n",
       "ABCDEFGHIJKLMNOP\r\nABCDEFGHIJKLMNOPa\r\nABCDEFGHIJKLMNOPa\r\nABCDEFGHIJKLMNOPz\r\n"},
      // Alike in their first 24 bytes, which the sort compares as numbers.
      {"alike past twenty-four bytes",
       "ABCDEFGHIJKLMNOPQRSTUVWXb\r\nABCDEFGHIJKLMNOPQRSTUVWX\r\nABCDEFGHIJKLMNOPQRSTUVWXa\r\n"
       "ABCDEFGHIJKLMNOPQRSTUVWXab\r\n",
       "ABCDEFGHIJKLMNOPQRSTUVWX\r\nABCDEFGHIJKLMNOPQRSTUVWXa\r\nABCDEFGHIJKLMNOPQRSTUVWXab\r\n"
       "ABCDEFGHIJKLMNOPQRSTUVWXb\r\n"},
      {"zero bytes sort after the line end", std::string_view("a\0\r\na\r\na\0\0b\r\n", 13),
       std::string_view("a\r\na\0\r\na\0\0b\r\n", 13)},
      {"a byte of 255", "\xff\xff\r\n\xff\r\n\x01\r\n", "\x01\r\n\xff\r\n\xff\xff\r\n"},
  };
  for (const auto& c : kCases) {
    dir_.Write("KOBU_E.SMA", c.input);
    SortLinesInPlace(HostFileSystem(), dir_ / "kobu_e.sma");
    EXPECT_EQ(dir_.Read("KOBU_E.SMA"), c.expected) << c.name;
  }
}

// Lines of few byte values (0 and 255 among them) and lengths around the
// 24 bytes the sort compares as numbers, half of them starting with one of two
// long prefixes, against a plain sort of the lines.
TEST_F(FilesTest, SortLinesInPlaceAgreesWithAPlainSort) {
  std::mt19937 random(11);
  const std::string alphabet("\0Aa\xff", 4);
  const std::string prefixes[] = {std::string(22, 'A'),
                                  std::string("A\0A\xff", 4) + std::string(20, 'a')};
  for (int round = 0; round < 50; ++round) {
    std::vector<std::string> lines(random() % 200);
    std::string input;
    for (std::string& line : lines) {
      line.resize(random() % 34);
      for (char& c : line) c = alphabet[random() % alphabet.size()];
      if (random() % 2 == 0) line = prefixes[random() % 2] + line.substr(0, line.size() % 9);
      input += line + "\r\n";
    }
    std::sort(lines.begin(), lines.end());
    std::string expected;
    for (const std::string& line : lines) expected += line + "\r\n";
    dir_.Write("WORK.TTL", input);
    SortLinesInPlace(HostFileSystem(), dir_ / "WORK.TTL");
    ASSERT_EQ(dir_.Read("WORK.TTL"), expected) << "round " << round;
  }
}

// Enough lines to be sorted in two halves side by side (where a second CPU
// is there) and merged: the order of a plain sort still, over lines alike in
// their first bytes and many equal ones across both halves.
TEST_F(FilesTest, ManyLinesSortAsAPlainSort) {
  std::mt19937 random(12);
  const std::string alphabet("\0Aa\xff", 4);
  std::vector<std::string> lines(70001);
  std::string input;
  for (std::string& line : lines) {
    line = std::string(random() % 30, 'A');
    line.resize(line.size() + random() % 5);
    for (std::size_t i = line.size() - line.size() % 5; i < line.size(); ++i) {
      line[i] = alphabet[random() % alphabet.size()];
    }
    input += line + "\n";
  }
  std::sort(lines.begin(), lines.end());
  const std::vector<std::string_view> sorted = SortedLines(input);
  ASSERT_EQ(sorted.size(), lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(sorted[i], lines[i]) << i;
}

TEST_F(FilesTest, SortLinesOfAMissingFileIsFileNotFound) {
  EXPECT_EQ(ErrorNumberOf([&] { SortLinesInPlace(HostFileSystem(), dir_ / "WORK.CAT"); }),
            kErrorFileNotFound);
}

TEST_F(FilesTest, ListDirectoryInNameOrder) {
  dir_.Write("b.msg", "12");
  dir_.Write("A.MSG", "1");
  dir_.Write("sub/x", "");
  const std::vector<DirectoryEntry> entries = ListDirectory(HostFileSystem(), dir_.path());
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "A.MSG");
  EXPECT_EQ(entries[0].size, 1u);
  EXPECT_EQ(entries[1].name, "b.msg");
  EXPECT_EQ(entries[1].size, 2u);
  EXPECT_FALSE(entries[1].is_directory);
  EXPECT_EQ(entries[2].name, "sub");
  EXPECT_TRUE(entries[2].is_directory);
  EXPECT_TRUE(ListDirectory(HostFileSystem(), dir_ / "missing").empty());
}

}  // namespace
}  // namespace kobu
