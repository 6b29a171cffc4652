// The Meal-Master database files. The input is a small header and the three
// files: bytes 0-1 and 2-3 are the lengths of INDEX.MME and INGRED.MME (low
// byte first, cut to what is there), bits 0 to 2 of byte 4 leave INDEX.MME,
// INGRED.MME or DIRECT.MME out, and DIRECT.MME is the rest.
//
// The decoders take every record, and every cut record, of the three files;
// an MBF quantity is encoded again to the same bytes. The files are then
// read as the programs read them: the record count, the visit of every
// recipe record, the catalog of the searches, the work forms of the index
// files, and the whole recipe of each record, which the database writer must
// store so that it reads back unchanged. Each recipe is then exported as a
// GET: reply carries it (with and without the gateway's ";" prefixes), and
// the importer's reader of Meal-Master text must read that export back as
// the same recipe, as far as the export's lines can carry its texts and
// quantities. A missing file (53) and a record out of range (62, 63) end a
// reading with their FatalError; every other outcome is a finding. The files
// are read and written through a file system in memory.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/index_files.h"
#include "common/mealmaster_db.h"
#include "common/mealmaster_format.h"
#include "common/mealmaster_writer.h"
#include "common/recipe.h"
#include "common/recipe_columns.h"
#include "common/text.h"
#include "fuzz_check.h"
#include "host/clock.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "importer/mealmaster_text.h"
#include "importer/stored_text.h"
#include "memory_file_system.h"
#include "processor/recipe_export.h"
#include "scratch_dir.h"
#include "stored_text_check.h"

namespace {

namespace fs = std::filesystem;
using kobu::fuzz::IsOneOf;

constexpr std::size_t kHeaderSize = 5;
// Whole recipes read (and written again) per input; the records after these
// are still decoded, visited and catalogued.
constexpr std::size_t kRecipesRead = 2;

constexpr int kReadErrors[] = {kobu::kErrorFileNotFound};

using Bytes = std::span<const std::uint8_t>;

// The database files live in memory. Their folders are named like folders
// made on the disk, so that a missing file is told from a missing folder as
// the host tells them (the error numbers look at the disk).
kobu::fuzz::MemoryFileSystem& Files() {
  static kobu::fuzz::MemoryFileSystem files;
  return files;
}

fs::path DatabaseFolder(std::string_view name) {
  static const fs::path db = [] {
    fs::create_directories(kobu::fuzz::ScratchDir() / "db");
    return kobu::fuzz::ScratchDir() / "db";
  }();
  static const fs::path copy = [] {
    fs::create_directories(kobu::fuzz::ScratchDir() / "copy");
    return kobu::fuzz::ScratchDir() / "copy";
  }();
  return name == "db" ? db : copy;
}

// `whole`: read from a whole record (in a cut one, the text of a category
// whose length byte is the record's last byte is empty).
void CheckRecipeFields(const kobu::Recipe& recipe, bool whole = true) {
  KOBU_FUZZ_CHECK(recipe.title.size() <= kobu::kTitleWidth);
  KOBU_FUZZ_CHECK(!recipe.categories.empty() && recipe.categories.size() <= kobu::kMaxCategories);
  for (std::size_t k = 0; k < recipe.categories.size(); ++k) {
    KOBU_FUZZ_CHECK(recipe.categories[k].size() <= kobu::kCategoryWidth);
    // Categories 2 to 5 end at the first empty one.
    if (k > 0 && whole) KOBU_FUZZ_CHECK(!recipe.categories[k].empty());
  }
  KOBU_FUZZ_CHECK(recipe.yield >= -32768 && recipe.yield <= 32767);
  KOBU_FUZZ_CHECK(recipe.yield_unit.size() <= kobu::kYieldUnitWidth);
  for (const kobu::Ingredient& ingredient : recipe.ingredients) {
    KOBU_FUZZ_CHECK(std::isfinite(ingredient.quantity));
    KOBU_FUZZ_CHECK(static_cast<double>(static_cast<float>(ingredient.quantity)) ==
                    ingredient.quantity);
    KOBU_FUZZ_CHECK(ingredient.unit.size() == kobu::kUnitCodeWidth);
    KOBU_FUZZ_CHECK(ingredient.text.size() <= kobu::kIngredientTextWidth);
  }
  for (const std::string& direction : recipe.directions) {
    KOBU_FUZZ_CHECK(direction.size() <= kobu::kDirectionTextWidth);
  }
  KOBU_FUZZ_CHECK(recipe.ingredients.size() + recipe.directions.size() <= 2 * kobu::kSlotCount);
}

void CheckIndexRecord(Bytes record) {
  const kobu::RecipeIndexRecord decoded = kobu::DecodeIndexRecord(record);
  kobu::Recipe fields;
  fields.title = decoded.title;
  fields.categories = decoded.categories;
  fields.yield = decoded.yield;
  fields.yield_unit = decoded.yield_unit;
  CheckRecipeFields(fields, record.size() == kobu::kIndexRecordSize);
  KOBU_FUZZ_CHECK(decoded.slot_map.size() == kobu::kSlotCount);
  const kobu::IndexRecordTexts texts = kobu::DecodeIndexTexts(record);
  KOBU_FUZZ_CHECK(texts.title == decoded.title);
  KOBU_FUZZ_CHECK(texts.category_count == decoded.categories.size());
  for (std::size_t k = 0; k < texts.category_count; ++k) {
    KOBU_FUZZ_CHECK(texts.categories[k] == decoded.categories[k]);
  }
  const std::vector<std::size_t> ingredients = kobu::IngredientSlots(decoded);
  const std::vector<std::size_t> directions = kobu::DirectionSlots(decoded);
  KOBU_FUZZ_CHECK(ingredients.size() <= kobu::kSlotCount && directions.size() <= kobu::kSlotCount);
  for (std::size_t number : ingredients) {
    KOBU_FUZZ_CHECK(number >= 2 && number <= kobu::kMaxSlotRecordNumber);
  }
  for (std::size_t number : directions) {
    KOBU_FUZZ_CHECK(number >= 2 && number <= kobu::kMaxSlotRecordNumber);
  }
}

void CheckIngredientRecord(Bytes record) {
  const kobu::IngredientRecord ingredient = kobu::DecodeIngredient(record);
  KOBU_FUZZ_CHECK(std::isfinite(ingredient.quantity));
  KOBU_FUZZ_CHECK(ingredient.unit.size() == kobu::kUnitCodeWidth);
  KOBU_FUZZ_CHECK(ingredient.text.size() <= kobu::kIngredientTextWidth);
  if (record.size() < kobu::kIngredientRecordSize) return;
  const std::array<std::uint8_t, 4> mbf = {
      record[kobu::kQuantityMantissaOffset], record[kobu::kQuantityMantissaOffset + 1],
      record[kobu::kQuantityMantissaOffset + 2], record[kobu::kQuantityExponentOffset]};
  const std::array<std::uint8_t, 4> encoded = kobu::EncodeMbfSingle(kobu::MbfSingle(mbf));
  if (mbf[3] > 2) {
    KOBU_FUZZ_CHECK(encoded == mbf);
  } else {
    KOBU_FUZZ_CHECK(encoded == (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  }
}

void CheckDirectionRecord(Bytes record) {
  KOBU_FUZZ_CHECK(kobu::DecodeDirection(record).size() <= kobu::kDirectionTextWidth);
}

// Every whole record of `file` and the cut one at its end, if any.
template <typename Check>
void ForEachChunk(Bytes file, std::size_t record_size, Check check) {
  for (std::size_t offset = 0; offset < file.size(); offset += record_size) {
    check(file.subspan(offset, std::min(record_size, file.size() - offset)));
  }
}

bool SameRecipe(const kobu::Recipe& a, const kobu::Recipe& b) {
  if (a.title != b.title || a.categories != b.categories || a.yield != b.yield ||
      a.yield_unit != b.yield_unit || a.directions != b.directions ||
      a.ingredients.size() != b.ingredients.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.ingredients.size(); ++i) {
    const kobu::Ingredient& x = a.ingredients[i];
    const kobu::Ingredient& y = b.ingredients[i];
    if (x.quantity != y.quantity || x.unit != y.unit || x.text != y.text) return false;
  }
  return true;
}

// The recipes read from one input, written into a new database together and
// read back unchanged; one that does not fit the slots of a record is refused.
void CheckWrittenAgain(const std::vector<kobu::Recipe>& recipes) {
  const fs::path copy = DatabaseFolder("copy");
  for (std::string_view name :
       {kobu::kIndexFileName, kobu::kIngredientFileName, kobu::kDirectionFileName}) {
    Files().Remove(copy / name);
  }
  std::vector<kobu::Recipe> fitting;
  for (const kobu::Recipe& recipe : recipes) {
    if (kobu::RecipeFitsSlots(recipe)) {
      fitting.push_back(recipe);
      continue;
    }
    try {
      kobu::AppendRecipes(Files(), copy, {recipe});  // nothing written
      KOBU_FUZZ_CHECK(false);
    } catch (const kobu::FatalError& error) {
      KOBU_FUZZ_CHECK(error.number() == kobu::kErrorSubscriptOutOfRange);
    }
  }
  if (fitting.empty()) return;
  kobu::AppendRecipes(Files(), copy, fitting);
  KOBU_FUZZ_CHECK(kobu::RecipeRecordCount(Files(), copy / "INDEX.MME") == 1 + fitting.size());
  for (std::size_t i = 0; i < fitting.size(); ++i) {
    KOBU_FUZZ_CHECK(SameRecipe(kobu::ReadRecipe(Files(), copy, 2 + i), fitting[i]));
  }
}

// --- The export of a recipe --------------------------------------------------

// A line end, or another control byte but TAB, which the importer stores
// as a blank (tested on its own): such a text does not read back as it was.
bool HoldsControlByte(std::string_view text) { return !kobu::fuzz::HoldsNoControlByte(text); }

// True when a line of this text would be taken for a recipe header or the
// end line by a reader of the export.
bool ReadsAsMarker(std::string_view direction) {
  return kobu::IsRecipeHeader(direction) ||
         (direction.starts_with(';') && kobu::IsRecipeHeader(direction.substr(1))) ||
         kobu::TrimTrailingBlanks(direction) == kobu::kExportEndLine;
}

// True when the export can carry the recipe's texts line for line: none of
// them holds a line end or another control byte, no category holds the ", " that joins them, and no
// ingredient or direction line reads as a header or as the end line.
bool ExportCarries(const kobu::Recipe& recipe) {
  if (HoldsControlByte(recipe.title) || HoldsControlByte(recipe.yield_unit)) return false;
  for (const std::string& category : recipe.categories) {
    if (HoldsControlByte(category) || category.find(", ") != std::string::npos) return false;
  }
  for (const kobu::Ingredient& ingredient : recipe.ingredients) {
    if (HoldsControlByte(ingredient.unit) || HoldsControlByte(ingredient.text) ||
        ReadsAsMarker(kobu::IngredientLine(ingredient))) {
      return false;
    }
  }
  for (const std::string& direction : recipe.directions) {
    if (HoldsControlByte(direction) || ReadsAsMarker(direction)) return false;
  }
  return true;
}

// The largest difference between a quantity and what its export text reads
// as: a fraction is shown by the first row of the fraction table whose key
// occurs in its first decimals (".5" stands for .5 to .599).
constexpr double kQuantityTolerance = 0.1 + 1e-6;

void CheckExport(const kobu::Recipe& recipe, kobu::GatewayPrefix prefix) {
  const std::vector<std::string> lines = kobu::ExportLines(recipe);
  KOBU_FUZZ_CHECK(lines.size() == 7 + recipe.ingredients.size() + recipe.directions.size());
  const kobu::LocalDateTime today{2025, 1, 2, 12, 0, 0};
  const std::string text = kobu::ExportWorkFileText(lines, prefix, today);
  const std::string end_line =
      std::string(prefix == kobu::GatewayPrefix::kYes ? ";" : "") + "MMMMM\r\n";
  KOBU_FUZZ_CHECK(text.ends_with(end_line));
  if (!ExportCarries(recipe)) return;

  // The importer reads the mailed recipe back.
  const kobu::TextReadResult read = kobu::ReadMealMasterText(text);
  KOBU_FUZZ_CHECK(read.recipes.size() + read.skipped.size() == 1);
  if (!read.skipped.empty()) {
    KOBU_FUZZ_CHECK(read.skipped[0].reason.starts_with(kobu::kTooLargeReason));
    return;
  }
  const kobu::Recipe& back = read.recipes[0].recipe;
  KOBU_FUZZ_CHECK(back.title == kobu::FoldUpper(recipe.title));
  KOBU_FUZZ_CHECK(back.categories == recipe.categories);
  KOBU_FUZZ_CHECK(back.yield == recipe.yield);
  KOBU_FUZZ_CHECK(back.yield_unit == recipe.yield_unit);
  KOBU_FUZZ_CHECK(back.directions == recipe.directions);
  KOBU_FUZZ_CHECK(back.ingredients.size() == recipe.ingredients.size());
  for (std::size_t i = 0; i < recipe.ingredients.size(); ++i) {
    const kobu::Ingredient& ingredient = recipe.ingredients[i];
    const kobu::Ingredient& got = back.ingredients[i];
    const std::string line = kobu::IngredientLine(ingredient);
    if (line.starts_with("-----")) {
      // A heading (or a line that shows "30000"): its text, without the "="
      // that fills the heading line.
      std::string_view name = ingredient.text;
      while (name.ends_with('=')) name.remove_suffix(1);
      KOBU_FUZZ_CHECK(got.quantity == kobu::kHeadingQuantity);
      KOBU_FUZZ_CHECK(got.text == name);
      continue;
    }
    KOBU_FUZZ_CHECK(got.unit == ingredient.unit);
    KOBU_FUZZ_CHECK(got.text == ingredient.text);
    // A negative quantity too close to 0 for a double to hold its fraction
    // (q - floor(q) rounds to 1) is written with the fraction text ".1", as
    // the quantity rules give it: "-1.1" for about 0.
    const double q = ingredient.quantity;
    if (kobu::QuantityText(q).size() <= 7 && q - std::floor(q) < 1.0) {
      KOBU_FUZZ_CHECK(std::fabs(got.quantity - ingredient.quantity) <= kQuantityTolerance);
    }
  }
}

void CheckFiles(const fs::path& dir, bool index_present, std::size_t index_length) {
  const fs::path index = dir / "index.mme";  // found without regard to case
  const std::size_t count = kobu::RecipeRecordCount(Files(), index);
  KOBU_FUZZ_CHECK(count == index_length / kobu::kIndexRecordSize);

  std::size_t expected_number = 2;
  kobu::ForEachRecipeRecord(Files(), index, [&](std::size_t number, Bytes record) {
    KOBU_FUZZ_CHECK(number == expected_number);
    KOBU_FUZZ_CHECK(record.size() == kobu::kIndexRecordSize);
    ++expected_number;
  });
  const std::size_t recipes = count >= 2 ? count - 1 : 0;
  KOBU_FUZZ_CHECK(expected_number == 2 + recipes);

  const kobu::RecipeColumns columns = kobu::RecipeColumns::Load(Files(), index);
  KOBU_FUZZ_CHECK(columns.size() == recipes);
  const kobu::WorkIndexes work = kobu::BuildWorkIndexes(Files(), index);
  KOBU_FUZZ_CHECK(work.title_records == recipes);
  KOBU_FUZZ_CHECK(work.titles.size() == recipes * kobu::kTitleIndexRecordSize);
  KOBU_FUZZ_CHECK(work.categories.size() == work.category_records * kobu::kCategoryIndexRecordSize);

  std::vector<kobu::Recipe> read;
  for (std::size_t i = 0; i < recipes; ++i) {
    const std::size_t number = i + 2;
    KOBU_FUZZ_CHECK(columns.record_number(i) == number);
    if (i >= kRecipesRead) continue;
    const kobu::RecipeIndexRecord record = kobu::ReadIndexRecord(Files(), index, number);
    try {
      const kobu::Recipe recipe = kobu::ReadRecipe(Files(), dir, number);
      CheckRecipeFields(recipe);
      KOBU_FUZZ_CHECK(recipe.title == record.title && recipe.categories == record.categories);
      KOBU_FUZZ_CHECK(recipe.ingredients.size() <= kobu::IngredientSlots(record).size());
      KOBU_FUZZ_CHECK(recipe.directions.size() <= kobu::DirectionSlots(record).size());
      read.push_back(recipe);
      CheckExport(recipe, number % 2 == 0 ? kobu::GatewayPrefix::kNo : kobu::GatewayPrefix::kYes);
    } catch (const kobu::FatalError& error) {
      KOBU_FUZZ_CHECK(IsOneOf(error.number(), kReadErrors));
    }
  }
  CheckWrittenAgain(read);

  // Records out of range, or no INDEX.MME at all.
  for (std::size_t number : {std::size_t{0}, count + 1}) {
    try {
      kobu::ReadIndexRecord(Files(), index, number);
      KOBU_FUZZ_CHECK(false);
    } catch (const kobu::FatalError& error) {
      const int expected = !index_present ? kobu::kErrorFileNotFound
                           : number == 0  ? kobu::kErrorBadRecordNumber
                                          : kobu::kErrorInputPastEnd;
      KOBU_FUZZ_CHECK(error.number() == expected);
    }
  }
}

void Place(const fs::path& path, Bytes bytes, bool present) {
  if (present) {
    Files().Put(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } else {
    Files().Remove(path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderSize) return 0;
  const Bytes input(data, size);
  Bytes rest = input.subspan(kHeaderSize);
  const std::size_t index_length = std::min<std::size_t>(data[0] | (data[1] << 8), rest.size());
  const Bytes index = rest.first(index_length);
  rest = rest.subspan(index_length);
  const std::size_t ingredient_length =
      std::min<std::size_t>(data[2] | (data[3] << 8), rest.size());
  const Bytes ingredients = rest.first(ingredient_length);
  const Bytes directions = rest.subspan(ingredient_length);
  const std::uint8_t left_out = data[4];

  ForEachChunk(index, kobu::kIndexRecordSize, CheckIndexRecord);
  ForEachChunk(ingredients, kobu::kIngredientRecordSize, CheckIngredientRecord);
  ForEachChunk(directions, kobu::kDirectionRecordSize, CheckDirectionRecord);

  const fs::path dir = DatabaseFolder("db");
  Place(dir / "INDEX.MME", index, (left_out & 1) == 0);
  Place(dir / "INGRED.MME", ingredients, (left_out & 2) == 0);
  Place(dir / "DIRECT.MME", directions, (left_out & 4) == 0);
  const bool index_present = (left_out & 1) == 0;
  CheckFiles(dir, index_present, index_present ? index_length : 0);
  return 0;
}
