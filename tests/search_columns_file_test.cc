// The search-columns file: what it holds comes back as it went in; a file
// that is cut short, damaged, of another version or older than the files it
// was built from is passed by, and the searches then answer from INDEX.MME
// and the title index exactly as without it.
#include "common/search_columns_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/index_entries.h"
#include "common/search_columns_format.h"
#include "processor/database_files.h"
#include "support/fault_file_system.h"
#include "support/host_file_system.h"
#include "support/record_builder.h"
#include "support/temp_dir.h"

namespace kobu {

using testing::HostFileSystem;

namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::FileWithFirstRecord;
using testing::IndexRecordBuilder;
using testing::ScopedTempDir;
using testing::WriteBytes;

// Copies every group out as its own strings, so a result stays comparable after the column's
// storage has gone or been let go. Group g holds the texts from first_text(g) up to, but not
// including, first_text(g + 1). Where damage puts a start behind the next one, the inner loop runs
// zero times and the group comes out empty.
std::vector<std::vector<std::string>> Groups(const SearchColumn& column) {
  std::vector<std::vector<std::string>> groups;
  for (std::size_t g = 0; g < column.group_count(); ++g) {
    groups.emplace_back();
    for (std::size_t t = column.first_text(g); t < column.first_text(g + 1); ++t) {
      groups.back().emplace_back(column.text(t));
    }
  }
  return groups;
}

// The bytes of a file, on a boundary of 8 as a mapping's are.
std::vector<std::uint64_t> Aligned(const std::string& bytes) {
  // Rounds up to whole words: 13 bytes give (13 + 7) / 8 = 2 words, and the 3 bytes left over stay
  // zero. The true length is lost here, so callers pass it to View() themselves.
  std::vector<std::uint64_t> words((bytes.size() + 7) / 8);
  std::memcpy(words.data(), bytes.data(), bytes.size());
  return words;
}
// Owns nothing: `words` must outlive the span and whatever is decoded in place from it. A `size`
// below the real length presents the same bytes as a file cut short.
std::span<const std::uint8_t> View(const std::vector<std::uint64_t>& words, std::size_t size) {
  return {reinterpret_cast<const std::uint8_t*>(words.data()), size};
}

// Record numbers run from 2 without a gap, and the recipes have 2, 1, 1 and 3 categories, so
// recipe positions and category positions drift apart. The third has an empty title and an empty
// category. The damage table further down relies on there being exactly four recipes.
RecipeColumns SomeRecipes() {
  RecipeColumns recipes;
  recipes.Add(2, " Apple Pie ", {"Desserts", "Pies"});
  recipes.Add(3, "Chili", {"Main dish"});
  recipes.Add(4, "", {""});
  recipes.Add(5, "Stew", {"Beef", "Soups", "Stews"});
  return recipes;
}

// Five records of 634 bytes fit a first record and the four of SomeRecipes(). No real files stand
// behind these numbers: encoding has to carry them through unchanged, and the fallback tests stamp
// real files instead.
const SearchColumnsSources kSources = {.index = {.size = 634 * 5, .modified_nanoseconds = 17},
                                       .title_index_size = 30};

// The title index text is split at commas and line ends into entries of one text each; the blanks
// around STEW go, and the unpaired quote before X stays part of its entry.
TEST(SearchColumnsFileTest, GivesBackWhatWasWritten) {
  const RecipeColumns recipes = SomeRecipes();
  const SearchColumn entries = IndexEntries("APPLE PIE,CHILI\r\nSTEW , \"X\r\n");
  const std::string file = EncodeSearchColumns(kSources, recipes, entries);
  const std::vector<std::uint64_t> words = Aligned(file);
  const std::optional<SearchColumnsView> view = DecodeSearchColumns(View(words, file.size()));
  ASSERT_TRUE(view);
  EXPECT_EQ(view->sources, kSources);
  ASSERT_EQ(view->recipes.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(view->recipes.record_number(i), 2 + i) << i;
  EXPECT_EQ(Groups(view->recipes.titles()), Groups(recipes.titles()));
  EXPECT_EQ(Groups(view->recipes.categories()),
            (std::vector<std::vector<std::string>>{
                {"DESSERTS", "PIES"}, {"MAIN DISH"}, {""}, {"BEEF", "SOUPS", "STEWS"}}));
  EXPECT_EQ(Groups(view->entries),
            (std::vector<std::vector<std::string>>{{"APPLE PIE"}, {"CHILI"}, {"STEW"}, {"\"X"}}));
  // Searched in place as the columns it was made of are.
  const std::string_view needles[] = {"E", "STEW", "PI", ""};
  // Both sides run the same search, one over the decoded bytes and one over the columns in memory,
  // so a difference points at the encoding and not at the search.
  const auto found = view->recipes.categories().FindAll(needles, 10, false);
  const auto wanted = recipes.categories().FindAll(needles, 10, false);
  for (std::size_t n = 0; n < std::size(needles); ++n) {
    EXPECT_EQ(found[n].groups, wanted[n].groups) << needles[n];
  }
}

// The words always hold the whole file and only the span shrinks. The decoder must therefore judge
// by the length it is given, from 0 up to one byte short of complete.
TEST(SearchColumnsFileTest, AFileCutShortAnywhereIsNoFile) {
  const std::string file = EncodeSearchColumns(kSources, SomeRecipes(), IndexEntries("A,B\r\n"));
  const std::vector<std::uint64_t> words = Aligned(file);
  for (std::size_t length = 0; length < file.size(); ++length) {
    EXPECT_FALSE(DecodeSearchColumns(View(words, length))) << length;
  }
}

// A file that decodes and whose parts are both sound.
// Where the file's header places `table`: its offset, then its length.
std::size_t PlaceOf(SearchColumnsTable table) {
  // The places follow one another in the order of the enum's values, so reordering
  // SearchColumnsTable moves them. Within a place the offset takes the first 8 bytes, which is why
  // the tests add 8 to reach the length.
  return kSearchColumnsTablesOffset +
         static_cast<std::size_t>(table) * kSearchColumnsTablePlaceSize;
}

// The offset written at `place` of `file` (64 bits, least significant byte
// first).
std::size_t OffsetAt(const std::string& file, std::size_t place) {
  std::size_t value = 0;
  // Goes from the most significant byte down: the bytes 64, 1 and six zeros give 1 * 256 + 64 =
  // 320. Without the cast, a byte of 128 or more would count as negative where char is signed.
  for (int i = 7; i >= 0; --i) value = value * 256 + static_cast<std::uint8_t>(file[place + i]);
  return value;
}

// Decoding comes first because the soundness tests dereference the view; && stops at an empty one.
// A damaged file may fail at either stage, and the callers do not ask which.
bool Usable(std::span<const std::uint8_t> bytes) {
  const std::optional<SearchColumnsView> view = DecodeSearchColumns(bytes);
  return view && PartIsSound(*view, SearchColumnsPart::kRecipes) &&
         PartIsSound(*view, SearchColumnsPart::kEntries);
}

TEST(SearchColumnsFileTest, ADamagedFileIsNoFile) {
  const std::string good = EncodeSearchColumns(kSources, SomeRecipes(), IndexEntries("A,B\r\n"));
  // These are positions in the header, not of the tables themselves. offset_of() follows one to
  // where its table begins, so a case can damage either the header's entry or the table's content.
  const std::size_t title_starts = PlaceOf(SearchColumnsTable::kTitleStarts);
  const std::size_t recipe_starts = PlaceOf(SearchColumnsTable::kRecipeStarts);
  const std::size_t title_runs = PlaceOf(SearchColumnsTable::kTitleRuns);
  const std::size_t category_lists = PlaceOf(SearchColumnsTable::kCategoryLists);
  const std::size_t entry_lists = PlaceOf(SearchColumnsTable::kEntryLists);
  const auto offset_of = [&](std::size_t place) { return OffsetAt(good, place); };
  // One changed byte per case. In an offset, byte 3 set to 1 adds 2^24 = 16,777,216, far past so
  // small a file. The starts are four bytes wide, so with four recipes +4 is the second start, +12
  // the fourth, and +16 the closing one that ends the last title.
  const struct {
    const char* damage;
    std::size_t offset;
    char value;
  } kCases[] = {
      {"magic", 3, 'x'},
      {"the version before the indexes", kSearchColumnsVersionOffset, 1},
      {"a later version", kSearchColumnsVersionOffset, 3},
      {"file length", kSearchColumnsFileLengthOffset, 1},
      {"table outside the file", title_starts + 3, 1},
      {"table off its boundary", title_starts, static_cast<char>(good[title_starts] + 4)},
      {"table length not whole numbers", title_starts + 8,
       static_cast<char>(good[title_starts + 8] - 1)},
      {"title start out of order", offset_of(title_starts) + 4, 100},
      {"title start past the titles", offset_of(title_starts) + 16, 120},
      {"title start past the titles, the last in place", offset_of(title_starts) + 12, 120},
      {"recipe start past the categories", offset_of(recipe_starts) + 8, 50},
      {"title runs not one per key", title_runs + 8, static_cast<char>(good[title_runs + 8] - 4)},
      {"title runs not from 0", offset_of(title_runs), 1},
      {"category lists shorter than their runs", category_lists + 8,
       static_cast<char>(good[category_lists + 8] - 1)},
      {"entry lists outside the file", entry_lists + 5, 1},
  };
  for (const auto& c : kCases) {
    std::string file = good;
    // Guards the table itself: if the encoding changed so that the byte already had this value,
    // the case would damage nothing.
    ASSERT_NE(file[c.offset], c.value) << c.damage;
    file[c.offset] = c.value;
    const std::vector<std::uint64_t> words = Aligned(file);
    EXPECT_FALSE(Usable(View(words, file.size()))) << c.damage;
  }
  // The control: the untouched file passes the same test, so the refusals above come from the
  // changed bytes.
  const std::vector<std::uint64_t> words = Aligned(good);
  EXPECT_TRUE(Usable(View(words, good.size())));
}

// A database of three recipes with its title index, and a search-columns
// file built from other recipes that claims to come from these files: the
// answers show which was read.
class SearchColumnsFallbackTest : public ::testing::Test {
 public:
  // Also called by hand before each case of the table below, so it has to put back both files
  // whatever the case before did to them.
  void SetUp() override {
    PutIndex();
    dir_.Write("KOBU_Et.CDF", "APPLE PIE,BEEF STEW,CHILI\r\n");
  }
  // The recipes follow a first record, which makes them records 2 to 4, while the searches count
  // them as positions 0 to 2.
  void PutIndex() {
    WriteBytes(dir_ / "INDEX.MME",
               FileWithFirstRecord(
                   634, {IndexRecordBuilder().Title("Apple Pie").Category(1, "Desserts").bytes(),
                         IndexRecordBuilder().Title("Beef Stew").Category(1, "Beef").bytes(),
                         IndexRecordBuilder().Title("Chili").Category(1, "Beef").bytes()}));
  }
  // The file must exist, as the status is dereferenced unchecked.
  SourceStamp Stamp(const char* name) { return StampOf(*files_.Status(dir_ / name)); }
  // Columns of other recipes and entries, stamped with the database's files.
  void PutDecoy() {
    RecipeColumns recipes;
    recipes.Add(2, "Decoy Tart", {"Beef"});
    recipes.Add(3, "Apple Pie", {"Decoys"});
    dir_.Write("KOBU_ES.COL",
               EncodeSearchColumns(
                   {.index = Stamp("INDEX.MME"), .title_index_size = Stamp("KOBU_Et.CDF").size},
                   recipes, IndexEntries("APPLE PIE,DECOY TART,PIE CRUST\r\n")));
  }
  void ChangeDecoy(const std::function<void(std::string&)>& change) {
    std::string file = dir_.Read("KOBU_ES.COL");
    change(file);
    dir_.Write("KOBU_ES.COL", file);
  }
  // A file rewritten with the same content, a second later.
  void Rewrite(const char* name) {
    // Same content means the same size, so only the time can give the change away. The extra
    // second keeps it visible even if both writes fall within one tick of the file clock.
    dir_.Write(name, dir_.Read(name));
    fs::last_write_time(dir_ / name, fs::last_write_time(dir_ / name) + std::chrono::seconds(1));
  }

  struct Answers {
    // A position among the recipes counted from 0, not a record number.
    std::optional<std::size_t> get_pie;
    std::optional<std::vector<std::string>> all_pie;  // nothing: no title index
    std::vector<std::string> cat_beef;
    bool operator==(const Answers&) const = default;
  };
  Answers Ask() { return Ask(files_); }
  Answers Ask(FileSystem& files) {
    // A new object for each call, so nothing loaded for an earlier case can answer a later one.
    DatabaseFiles db(files, dir_.path().string() + "/");
    Answers answers;
    answers.get_pie = db.FindRecipeTitle("PIE").found();
    // No title index shows as a null pointer, and all_pie then stays unset. An index without a
    // match gives an empty list instead, and the two compare as different.
    if (db.TitleEntries() != nullptr) {
      answers.all_pie.emplace();
      for (std::size_t e : db.TitleEntriesContaining("PIE")) {
        answers.all_pie->emplace_back(db.TitleEntries()->text(e));
      }
    }
    for (std::size_t r : db.RecipesInCategory("BEEF")) {
      // The recipe's position serves directly as the text's number because each recipe has exactly
      // one title. For categories this would not hold.
      answers.cat_beef.emplace_back(db.Recipes().titles().text(r));
    }
    return answers;
  }

  ScopedTempDir dir_;
  FileSystem& files_ = HostFileSystem();
};

TEST_F(SearchColumnsFallbackTest, TheFileIsReadOnlyWhileItMatchesTheDatabase) {
  using Test = SearchColumnsFallbackTest;
  // Apple Pie is recipe 0; Beef Stew and Chili are the two in category Beef.
  const Answers from_database = {
      .get_pie = 0, .all_pie = {{"APPLE PIE"}}, .cat_beef = {"BEEF STEW", "CHILI"}};
  // In the decoy Apple Pie comes second, hence 1, and only Decoy Tart is in Beef. All three
  // answers differ from the database's, so a mixture of the two sources would show as well.
  const Answers from_file = {
      .get_pie = 1, .all_pie = {{"APPLE PIE", "PIE CRUST"}}, .cat_beef = {"DECOY TART"}};
  const struct {
    const char* file;
    // The fixture's members are public for these functions: they reach them through a reference to
    // the base class, which protected access would refuse inside the derived test class.
    std::function<void(Test&)> change;
    Answers expected;
  } kCases[] = {
      {"matching", [](Test&) {}, from_file},
      {"missing", [](Test& t) { fs::remove(t.dir_ / "KOBU_ES.COL"); }, from_database},
      {"truncated", [](Test& t) { t.ChangeDecoy([](std::string& f) { f.pop_back(); }); },
       from_database},
      {"of another version",
       [](Test& t) { t.ChangeDecoy([](std::string& f) { f[kSearchColumnsVersionOffset] = 9; }); },
       from_database},
      {"empty", [](Test& t) { t.ChangeDecoy([](std::string& f) { f.clear(); }); }, from_database},
      {"older than INDEX.MME", [](Test& t) { t.Rewrite("INDEX.MME"); }, from_database},
      {"older than the title index", [](Test& t) { t.Rewrite("KOBU_Et.CDF"); }, from_database},
      {"of a title index since removed",
       [](Test& t) { fs::remove(t.dir_ / "KOBU_Et.CDF"); },
       {.get_pie = 0, .all_pie = std::nullopt, .cat_beef = {"BEEF STEW", "CHILI"}}},
      {"of an INDEX.MME since removed",
       [](Test& t) { fs::remove(t.dir_ / "INDEX.MME"); },
       {.get_pie = std::nullopt, .all_pie = {{"APPLE PIE"}}, .cat_beef = {}}},
  };
  for (const auto& c : kCases) {
    // The order matters: restore the database files, stamp the decoy with them, and only then
    // apply the change. Stamping after the change would make every rewritten file match again.
    SetUp();
    PutDecoy();
    c.change(*this);
    EXPECT_EQ(Ask(), c.expected) << c.file;
    fs::remove(dir_ / "KOBU_ES.COL");
  }
}

// A file that cannot be read is passed by like a damaged one: the run reads
// the database's own files, and meets any failure of the disk there.
TEST_F(SearchColumnsFallbackTest, AFileThatCannotBeReadIsPassedBy) {
  PutDecoy();
  testing::FaultFileSystem files(HostFileSystem());
  // Every read of this one file fails from the first on, while INDEX.MME and the title index stay
  // readable.
  files.FailFromNth(testing::FaultOperation::kRead, 1, EIO, "KOBU_ES.COL");
  EXPECT_EQ(
      Ask(files),
      (Answers{.get_pie = 0, .all_pie = {{"APPLE PIE"}}, .cat_beef = {"BEEF STEW", "CHILI"}}));
  // Shows that reads went through the failing layer, so the expected answers were not reached
  // around it.
  EXPECT_GE(files.Count(testing::FaultOperation::kRead), 1);
}

// The pages a run's shared searches read are let go after them: what the
// file holds reads the same afterwards, for the searches and the replies.
TEST_F(SearchColumnsFallbackTest, PagesLetGoAreReadAgain) {
  PutDecoy();
  DatabaseFiles db(files_, dir_.path().string() + "/");
  // Both searches are announced before the first answer is asked for, so that they are carried out
  // as shared ones.
  db.PlanSearch(SearchKind::kTitle, "PIE");
  db.PlanSearch(SearchKind::kCategory, "BEEF");
  const std::vector<std::vector<std::string>> titles = Groups(db.Recipes().titles());
  // Position 1 is the decoy's Apple Pie, where the database would give 0. The search-columns file
  // is thus the one in use, and its pages are what the comparisons below read again.
  EXPECT_EQ(db.FindRecipeTitle("PIE").found(), 1u);
  EXPECT_EQ(Groups(db.Recipes().titles()), titles);
  EXPECT_EQ(db.RecipesInCategory("BEEF"), std::vector<std::size_t>{0});
  EXPECT_EQ(db.Recipes().titles().text(0), "DECOY TART");
  EXPECT_EQ(Groups(db.Recipes().titles()), titles);
}

// Tables damaged inside, in a file that has the shape of one: the columns
// are searched safely, a pass text by text, finding what a test of each
// text finds.
TEST(SearchColumnsFileTest, DamagedTablesAreSearchedSafely) {
  // The categories lie in one row as Desserts, Pies, Beef, Desserts, so the recipe starts are 0,
  // 2, 3, 4. The last case writes 4 over the 2: the second recipe then begins at 4 and ends at 3.
  RecipeColumns recipes;
  recipes.Add(2, "Apple Pie", {"Desserts", "Pies"});
  recipes.Add(3, "Beef Stew", {"Beef"});
  recipes.Add(4, "Peach Pie", {"Desserts"});
  const std::string good = EncodeSearchColumns(kSources, recipes, IndexEntries("A,B\r\n"));
  const auto offset_of = [&](SearchColumnsTable table) { return OffsetAt(good, PlaceOf(table)); };
  const struct {
    const char* damage;
    std::size_t offset;
    char value;
  } kCases[] = {
      {"title start out of order", offset_of(SearchColumnsTable::kTitleStarts) + 4, 100},
      {"title start past the titles", offset_of(SearchColumnsTable::kTitleStarts) + 8, 120},
      {"category start out of order", offset_of(SearchColumnsTable::kCategoryStarts) + 4, 90},
      {"recipe start past the categories", offset_of(SearchColumnsTable::kRecipeStarts) + 8, 50},
      {"recipe starts out of order", offset_of(SearchColumnsTable::kRecipeStarts) + 4, 4},
  };
  for (const auto& c : kCases) {
    std::string file = good;
    ASSERT_NE(file[c.offset], c.value) << c.damage;
    file[c.offset] = c.value;
    const std::vector<std::uint64_t> words = Aligned(file);
    const std::optional<SearchColumnsView> view = DecodeSearchColumns(View(words, file.size()));
    ASSERT_TRUE(view) << c.damage;
    // The damage sits inside the tables and leaves the header alone, so decoding and the test of
    // shape both pass. Only the test of soundness reads far enough to notice.
    EXPECT_TRUE(PartIsShaped(*view, SearchColumnsPart::kRecipes)) << c.damage;
    EXPECT_FALSE(PartIsSound(*view, SearchColumnsPart::kRecipes)) << c.damage;
    const std::string_view bytes(file);
    for (const SearchColumn* column : {&view->recipes.titles(), &view->recipes.categories()}) {
      const std::vector<std::vector<std::string>> groups = Groups(*column);
      for (const char* needle : {"E", "PI", "PIE", "DESSERTS", ""}) {
        // The expected answer, taken from the texts as the damaged tables now present them. Empty
        // texts are passed over, so the needle "" finds the groups with at least one text that is
        // not empty. The break lists a group once even when several of its texts match.
        std::vector<std::size_t> by_hand;
        for (std::size_t g = 0; g < groups.size(); ++g) {
          for (const std::string& text : groups[g]) {
            if (!text.empty() && text.find(needle) != std::string::npos) {
              by_hand.push_back(g);
              break;
            }
          }
        }
        // std::includes below needs both lists in ascending order. A group reported twice fails
        // there too, as by_hand has it once.
        std::vector<std::size_t> searched;
        column->Search(needle, [&](std::size_t g) {
          searched.push_back(g);
          return true;
        });
        // The index of the undamaged texts may name groups whose texts are
        // now read otherwise: never one without the needle.
        EXPECT_TRUE(std::includes(by_hand.begin(), by_hand.end(), searched.begin(), searched.end()))
            << c.damage << " " << needle;
        // Needles this short are answered by a pass over the texts, without the index, so nothing
        // may be missing either. For longer ones only false hits are ruled out.
        if (std::string_view(needle).size() < kShortestIndexedNeedle) {
          EXPECT_EQ(searched, by_hand) << c.damage << " " << needle;
        }
        // Needs a name of its own because the span below points at it as an array of one.
        const std::string_view wanted = needle;
        const auto hits = column->FindAll(std::span<const std::string_view>(&wanted, 1), 10, true);
        EXPECT_TRUE(std::includes(by_hand.begin(), by_hand.end(), hits[0].groups.begin(),
                                  hits[0].groups.end()))
            << c.damage << " " << needle;
      }
    }
  }
}

}  // namespace
}  // namespace kobu
