/*
 * Checks that a list of paths is read back one file per call, in the order given, even though
 * files are read ahead. Each test writes files into its own temporary directory, builds the path
 * list, hands it to InputFiles and then calls Next once for each path. The cases vary what could
 * upset that order: unreadable entries, repeated paths, the number of files, large files, and the
 * encoding reported beside the content.
 */
#include "importer/input_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/files.h"
#include "support/host_file_system.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::HostFileSystem;
using testing::ScopedTempDir;

TEST(InputFilesTest, GivesEachFileInTurnOrThatItCannotBeRead) {
  ScopedTempDir dir;
  dir.Write("first.mmf", "one");
  dir.Write("folder/inner.mmf", "inside");
  // Much longer than the other files, so that reading first.mmf after it shows whether old content
  // is left behind.
  dir.Write("last.mmf", std::string(100000, 'x'));
  const struct {
    const char* name;
    bool readable;
    // Compared only for readable rows; what the string holds after a failed read is left open.
    std::string content;
  } kCases[] = {
      {"first.mmf", true, "one"},
      {"folder", false, ""},  // a directory
      {"missing.mmf", false, ""},
      {"FIRST.MMF", true, "one"},  // names in any case
      {"last.mmf", true, std::string(100000, 'x')},
      {"first.mmf", true, "one"},  // a shorter file after a longer one
  };
  std::vector<std::filesystem::path> paths;
  for (const auto& c : kCases) paths.push_back(dir / c.name);
  InputFiles inputs(HostFileSystem(), paths);
  // One string serves all calls, so Next has to replace its content and not append to it.
  std::string content;
  for (const auto& c : kCases) {
    // Stops the test at the first mismatch, since every later call would then be compared with the
    // wrong row. A file that cannot be read uses up its turn: after the directory and the missing
    // file, the next call still gives FIRST.MMF.
    ASSERT_EQ(inputs.Next(content), c.readable) << c.name;
    if (c.readable) {
      EXPECT_EQ(content, c.content) << c.name;
    }
  }
}

// Fewer files than are read ahead, as many, and more: each in its turn.
TEST(InputFilesTest, AnyNumberOfFilesIsGivenInOrder) {
  ScopedTempDir dir;
  for (std::size_t count = 1; count <= InputFiles::kFilesAhead + 2; ++count) {
    std::vector<std::filesystem::path> paths;
    for (std::size_t i = 0; i < count; ++i) {
      // The count is part of the name because all rounds share one directory; the round of three
      // files writes 3-0.mmf to 3-2.mmf.
      const std::string name = std::to_string(count) + "-" + std::to_string(i) + ".mmf";
      // Files differ in both length and letter, "a", "bb", "ccc" and so on, so a swapped, repeated
      // or cut-off file shows up.
      dir.Write(name, std::string(i + 1, 'a' + static_cast<char>(i)));
      paths.push_back(dir / name);
    }
    InputFiles inputs(HostFileSystem(), paths);
    std::string content;
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_TRUE(inputs.Next(content)) << count << " files, file " << i;
      EXPECT_EQ(content, std::string(i + 1, 'a' + static_cast<char>(i)))
          << count << " files, file " << i;
    }
  }
}

// After a large file fewer are read ahead; the files still come in turn.
TEST(InputFilesTest, FilesAfterALargeOneAreGivenInOrder) {
  ScopedTempDir dir;
  // One byte over the limit, the smallest size that no longer counts as small.
  const std::string large(InputFiles::kSmallFileBytes + 1, 'L');
  // Large files stand between small ones, and three small ones follow the last, so reading ahead
  // has to go on correctly after each large file.
  const std::vector<std::string> contents = {"first", large, "after", large, "b", "c", "d"};
  std::vector<std::filesystem::path> paths;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const std::string name = std::to_string(i) + ".mmf";
    dir.Write(name, contents[i]);
    paths.push_back(dir / name);
  }
  InputFiles inputs(HostFileSystem(), paths);
  std::string content;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    ASSERT_TRUE(inputs.Next(content)) << i;
    // Gives a short, readable message when the lengths differ, before the bytes are compared.
    EXPECT_EQ(content.size(), contents[i].size()) << i;
    EXPECT_TRUE(content == contents[i]) << i;  // not printed: megabytes
  }
}

// The encoding found while reading belongs to the file Next gave last,
// also after a file that could not be read.
TEST(InputFilesTest, DetectsTheEncodingOfEachFile) {
  ScopedTempDir dir;
  dir.Write("utf8.mmf", "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" + std::string(200, 'e'));
  // The only byte outside ASCII comes last, after 200 plain letters, so looking at the beginning
  // alone would not find it. 0x82 is é in code page 437, but in UTF-8 it cannot follow an f, as it
  // is a continuation byte without a lead byte.
  dir.Write("cp437.mmf", std::string(200, 'e') + "caf\x82");
  dir.Write("ascii.mmf", "plain");
  const struct {
    const char* name;
    bool readable;
    // Plain ASCII is reported as kCp437. The value in the missing.mmf row is not compared.
    TextEncoding encoding;
  } kCases[] = {
      {"utf8.mmf", true, TextEncoding::kUtf8},   {"cp437.mmf", true, TextEncoding::kCp437},
      {"utf8.mmf", true, TextEncoding::kUtf8},   {"missing.mmf", false, TextEncoding::kCp437},
      {"ascii.mmf", true, TextEncoding::kCp437},
  };
  std::vector<std::filesystem::path> paths;
  for (const auto& c : kCases) paths.push_back(dir / c.name);
  InputFiles inputs(HostFileSystem(), paths, /*detect_encoding=*/true);
  std::string content;
  for (const auto& c : kCases) {
    ASSERT_EQ(inputs.Next(content), c.readable) << c.name;
    if (c.readable) {
      // Has to be asked before the next call to Next. The utf8.mmf row comes again after
      // cp437.mmf, so an answer kept from the file before, or taken from one read ahead, would
      // fail.
      EXPECT_EQ(inputs.encoding(), c.encoding) << c.name;
    }
  }
}

}  // namespace
}  // namespace kobu
