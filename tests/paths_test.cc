/*
 * Checks the two steps from a configured DOS file name to a host path. MapPath rewrites only the
 * text: it drops a drive letter and turns backslashes into slashes. ResolveExisting and
 * ResolveForCreate then look at the disk and match each component without regard to ASCII case,
 * the first giving nullopt when there is no match and the second a name to create. The tests need
 * a file system that tells case apart, since they keep names such as abc and ABC side by side.
 */
#include "host/paths.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kobu {
namespace {

namespace fs = std::filesystem;
using testing::ScopedCurrentDirectory;
using testing::ScopedTempDir;

// Letter case and a trailing slash survive the mapping. A name relative to a drive becomes
// absolute, so D:FILE gives /FILE and D: alone gives the root.
TEST(MapPathTest, DosFormsAndHostPaths) {
  const struct {
    std::string_view configured;
    std::string_view expected;
  } kCases[] = {
      {".\\KOBU_E.CFG", "./KOBU_E.CFG"},
      {"C:\\FIDO\\NETMAIL\\", "/FIDO/NETMAIL/"},
      {"c:\\fido\\netmail", "/fido/netmail"},
      {"/var/spool/fido/", "/var/spool/fido/"},
      {"D:FILE", "/FILE"},
      {"D:", "/"},
      {"NETMAIL\\17.MSG", "NETMAIL/17.MSG"},
      {"KOBU_E.ERR", "KOBU_E.ERR"},
      {"1:\\X", "1:/X"},  // only a letter is a drive
      {"", ""},
  };
  for (const auto& c : kCases) {
    // Compared as text because path equality overlooks doubled separators.
    EXPECT_EQ(MapPath(c.configured).string(), c.expected) << c.configured;
  }
}

TEST(EqualFoldedAsciiTest, FoldsOnlyLettersAToZ) {
  EXPECT_TRUE(EqualFoldedAscii("kobu_et.max", "KOBU_ET.MAX"));
  EXPECT_TRUE(EqualFoldedAscii("17.msg", "17.MSG"));
  EXPECT_FALSE(EqualFoldedAscii("a", "ab"));
  EXPECT_FALSE(EqualFoldedAscii("\x82", "\x90"));  // e acute and E acute in code page 437
  EXPECT_FALSE(EqualFoldedAscii("[", "{"));        // 0x5B and 0x7B differ by 32 too
  // These are 0x40 and 0x60, just below A and a, so together with the brackets both ends of the
  // letter range are covered.
  EXPECT_FALSE(EqualFoldedAscii("@", "`"));
}

class ResolveTest : public ::testing::Test {
 protected:
  ScopedTempDir dir_;
};

TEST_F(ResolveTest, ExactSpellingIsPreferred) {
  dir_.Write("abc", "lower");
  dir_.Write("ABC", "upper");
  dir_.Write("Abc", "mixed");
  EXPECT_EQ(ResolveExisting(dir_ / "abc"), dir_ / "abc");
  EXPECT_EQ(ResolveExisting(dir_ / "Abc"), dir_ / "Abc");
  EXPECT_EQ(ResolveExisting(dir_ / "ABC"), dir_ / "ABC");
}

// Directory listings come in no fixed order, so taking the lowest name in byte order is what makes
// the choice repeatable.
TEST_F(ResolveTest, OtherwiseFirstMatchInNameOrder) {
  dir_.Write("abc", "lower");
  dir_.Write("Abc", "mixed");
  dir_.Write("aBc", "mixed2");
  // Byte order: "Abc" < "aBc" < "abc".
  EXPECT_EQ(ResolveExisting(dir_ / "ABC"), dir_ / "Abc");
  EXPECT_EQ(ResolveExisting(dir_ / "abC"), dir_ / "Abc");
}

TEST_F(ResolveTest, EveryComponentIgnoresCase) {
  dir_.Write("Db/Sub/kobu_et.max", "12\r\n");
  EXPECT_EQ(ResolveExisting(dir_ / "DB/SUB/KOBU_Et.MAX"), dir_ / "Db/Sub/kobu_et.max");
  // The trailing slash is dropped from the result; as paths, Db/Sub/ and Db/Sub would not compare
  // equal.
  EXPECT_EQ(ResolveExisting(dir_ / "db/sub/"), dir_ / "Db/Sub");
  // Dot components are kept and not collapsed, while the names around them still take their
  // spelling on disk.
  EXPECT_EQ(ResolveExisting(dir_ / "db/./sub/../SUB/KOBU_ET.MAX"),
            dir_ / "Db/./Sub/../Sub/kobu_et.max");
  EXPECT_EQ(ResolveExisting(dir_ / "DB/SUB/KOBU_EC.MAX"), std::nullopt);
  EXPECT_EQ(ResolveExisting(dir_ / "DB/OTHER/KOBU_ET.MAX"), std::nullopt);
  // A file is not a directory.
  EXPECT_EQ(ResolveExisting(dir_ / "DB/SUB/KOBU_ET.MAX/X"), std::nullopt);
}

// A relative name gives a relative result, and a leading dot component stays if it was there.
TEST_F(ResolveTest, RelativeNamesResolveInTheCurrentDirectory) {
  dir_.Write("netmail/17.msg", "x");
  ScopedCurrentDirectory cwd(dir_.path());
  EXPECT_EQ(ResolveExisting(MapPath(".\\NETMAIL\\17.MSG")), fs::path("./netmail/17.msg"));
  EXPECT_EQ(ResolveExisting(MapPath("NETMAIL\\17.MSG")), fs::path("netmail/17.msg"));
  EXPECT_EQ(ResolveExisting(MapPath("NETMAIL\\18.MSG")), std::nullopt);
}

TEST_F(ResolveTest, CreatingReusesAnExistingSpelling) {
  dir_.Write("Db/KOBU_ET.MAX", "1");
  EXPECT_EQ(ResolveForCreate(dir_ / "DB/KOBU_Et.MAX"), dir_ / "Db/KOBU_ET.MAX");
  // The directory takes its spelling on disk, but the new file has no match and keeps the spelling
  // asked for.
  EXPECT_EQ(ResolveForCreate(dir_ / "db/KOBU_Ec.MAX"), dir_ / "Db/KOBU_Ec.MAX");
  EXPECT_EQ(ResolveForCreate(dir_ / "Db/KOBU_ET.MAX"), dir_ / "Db/KOBU_ET.MAX");
}

TEST_F(ResolveTest, CreatingPrefersTheExactSpellingThenNameOrder) {
  dir_.Write("log.txt", "a");
  dir_.Write("LOG.TXT", "b");
  EXPECT_EQ(ResolveForCreate(dir_ / "log.txt"), dir_ / "log.txt");
  // Without an exact match the upper-case name wins, because capitals sort before small letters in
  // byte order.
  EXPECT_EQ(ResolveForCreate(dir_ / "Log.Txt"), dir_ / "LOG.TXT");
}

TEST_F(ResolveTest, CreatingInAMissingDirectoryKeepsTheNameGiven) {
  // The path comes back unchanged, not as an empty result as ResolveExisting would give.
  EXPECT_EQ(ResolveForCreate(dir_ / "NoSuch/FILE"), dir_ / "NoSuch/FILE");
}

TEST_F(ResolveTest, CreatingARelativeName) {
  dir_.Write("kobu_e.err", "");
  ScopedCurrentDirectory cwd(dir_.path());
  EXPECT_EQ(ResolveForCreate("KOBU_E.ERR"), fs::path("kobu_e.err"));
  EXPECT_EQ(ResolveForCreate("DEBUG.TXT"), fs::path("DEBUG.TXT"));
}

}  // namespace
}  // namespace kobu
