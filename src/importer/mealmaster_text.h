// Reader of Meal-Master text exports: the recipe collections that circulate
// as plain text, and the recipes our own robot mails out. The importer turns
// what this reader gives into database records.
//
// File level. Text before, between and after recipes (mail headers,
// comments, message trailers) is skipped. A recipe starts at a header line:
// a line beginning with "MMMMM" or "-----" that contains "Meal-Master" (any
// case). It ends at its end line (the header's family decides: "MMMMM" after
// an "MMMMM..." header, "-----" after a "-----..." header), at the next
// header line (a missing end line), or at the end of the text. A header that
// begins with ";" marks a reply for gateway mail: one leading ";" is removed
// from every line of that recipe. Line ends are LF with an optional CR
// before it; DOS end-of-file bytes (0x1A) at the very end are ignored.
//
// Meal-Master layout (columns 1-based):
//   label lines   "      Title: ...", " Categories: a, b", "      Yield: 6 Servings"
//                 or "   Servings:  8" (the yield unit is then "Servings",
//                 unless a word follows the number: "Servings: 42 pies"),
//                 in any order, blank lines around them ignored;
//   ingredients   amount in columns 1-7, unit code in 9-10, text from 12;
//                 a second column starts at column 42 and is read after the
//                 first one (column order) within each block; blank lines and
//                 section headings ("MMMMM-----NAME-----", "-----NAME-----")
//                 start a new block. The converted "wide" layout (amount in
//                 1-9, unit in 11-12, text from 14, "  :" marking an
//                 amount-less line) is read too. The first line with an
//                 amount or a unit code decides which of the two layouts a
//                 recipe uses; a line in the other one is no ingredient;
//   directions    every line after the first line that is neither blank, nor
//                 an ingredient (in the recipe's layout), nor a heading.
//
// What the reader stores, and why:
//   - The title is folded to upper case: every place the system shows a
//     title (index files, lists, exports) shows it in upper case, so the
//     case of the letters is never seen, and our export reads back equal.
//   - Texts lose their trailing blanks (title, categories and yield unit
//     their leading ones too) and are cut to the field widths of the records
//     (title 60, category 11, yield unit 10, unit code 2 padded with blanks).
//     An ingredient text longer than its 28 characters goes on in
//     continuation lines ("-" and at most 27 more characters, wrapped at
//     blanks), as Meal-Master writes a long item. At most five categories
//     are kept; "None" alone means no category; no category is held as one
//     empty category.
//   - Each amount becomes a single-precision quantity (ParseQuantity); a
//     range such as "1-2" keeps its first value.
//   - A continuation line ("-" in column 12) and any other amount-less line
//     is an ingredient of its own with quantity 0, blank unit and the text
//     from column 12 (the "-" kept). That is how a record of 28 characters
//     holds a longer item, and our export writes the same line back.
//   - A section heading is an ingredient with quantity 30000, blank unit and
//     the heading's name (trailing blanks of the line ignored) as text.
//   - Direction lines lose up to two blanks of indent; 0x14 ends a paragraph
//     (the text before it, then an empty line); a line longer than 75
//     characters is wrapped at word boundaries, except a heading line, whose
//     dashes are shortened to fit; blank lines inside the directions are kept
//     as empty lines, blank lines before the first and after the last text
//     line are dropped.
//   - No other control byte but TAB is stored: each is a blank
//     (stored_text.h), counted in ParsedRecipe::control_bytes.
//
// Our own export (header "----- Meal-Master(tm) format via KOBU_E ...",
// ending with "MMMMM") is read by position, as it is written: the label
// values exactly after their ": ", an empty line before the ingredients,
// ingredient lines "qqqqqqq uu text" up to the next empty line (a line
// beginning "-----" is a heading: the name before the trailing "="; one whose
// column 8 is not blank has a longer quantity, up to its first blank, and
// the unit and text one blank apart after it), then every line as one
// direction line, without the closing "Via: KOBU_E" line. So reading
// KOBUEIMP's export of a stored recipe gives that recipe back exactly, and
// reading a GET: reply gives it back as far as its text shows it (quantity
// texts cut to 7 characters and fractions rendered as "1/2" and the like;
// see ParseQuantity).
//
// A recipe without a Title line, or one whose ingredient and direction lines
// do not fit the 100 slots of a record, is not returned but reported as
// skipped with its header's line number and the reason (for a recipe that
// does not fit, with the line counts and its title).
//
// The reader accepts arbitrary bytes: it never reads out of bounds and its
// work grows linearly with the input.
#ifndef KOBU_IMPORTER_MEALMASTER_TEXT_H_
#define KOBU_IMPORTER_MEALMASTER_TEXT_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/mealmaster_export.h"
#include "common/mealmaster_writer.h"
#include "common/recipe.h"
// The parts of the reader that others use too: ParseQuantity, WrapDirection.
#include "importer/mealmaster_directions.h"  // IWYU pragma: export
#include "importer/mealmaster_quantity.h"    // IWYU pragma: export

namespace kobu {

// The mark by which the header line of our own export is known.
inline constexpr std::string_view kOwnExportMark = kExportMark;

// Reasons given for a skipped recipe (shown to the sysop by the importer).
inline constexpr std::string_view kNoTitleReason = "no Title line";
inline constexpr std::string_view kTooLargeReason = "does not fit the 100 slots of a record";

struct ParsedRecipe {
  Recipe recipe;
  std::size_t line_number = 0;    // header line, 1-based
  std::size_t control_bytes = 0;  // blanked in its texts (importer/stored_text.h)
  // The recipe's database records, encoded on the thread that read it, so
  // that the importer only has to write them; empty when the reader gathers
  // them into batches instead.
  EncodedRecipe records;
};

struct SkippedRecipe {
  std::size_t line_number;  // header line, 1-based
  std::string reason;       // one of the reasons above, with detail after it
};

struct TextReadResult {
  std::vector<ParsedRecipe> recipes;
  std::vector<SkippedRecipe> skipped;
};

// Every recipe of a Meal-Master text, in text order.
TextReadResult ReadMealMasterText(std::string_view content);

// The same reading, handing each recipe to `on_recipe` and each skipped one
// to `on_skipped` as soon as it is read, in text order, so that the recipes
// of a large file need not all be held at once. A large text is read in
// pieces on several threads; the handlers are called on the calling thread
// only, one at a time. The handlers may move from the recipe they are given.
void ReadMealMasterText(std::string_view content,
                        const std::function<void(ParsedRecipe&&)>& on_recipe,
                        const std::function<void(SkippedRecipe&&)>& on_skipped);

// A text is read in pieces of this many bytes, each moved on to the next
// line start: enough recipes to outweigh handing them between threads, few
// enough that the first piece is soon read and the pieces waiting to be
// handed on stay small.
inline constexpr std::size_t kTextPieceBytes = 64u << 10;

// The reading of ReadMealMasterText for many texts one after another: the
// reading threads and the memory of the recipes read are kept from one text
// to the next (the importer reads thousands of recipes per file).
class MealMasterTextReader {
 public:
  MealMasterTextReader();
  MealMasterTextReader(const MealMasterTextReader&) = delete;
  MealMasterTextReader& operator=(const MealMasterTextReader&) = delete;
  ~MealMasterTextReader();

  // When `on_batch` is given, it is handed the records of each piece's
  // recipes gathered into one batch, after those recipes; it may take the
  // batch's buffers and leave others, whose memory is then used again.
  // No text may be started and not yet handed on.
  void Read(std::string_view content, const std::function<void(ParsedRecipe&&)>& on_recipe,
            const std::function<void(SkippedRecipe&&)>& on_skipped,
            const std::function<void(EncodedRecipeBatch&)>& on_batch = {});

  // Read in two steps, so that the threads read a text while the recipes
  // of the one before are handed on. Start begins reading `content` on the
  // threads, after the texts started before; `content` must stay as it is
  // until its recipes have been handed on (or the reader is destroyed).
  // With kGathered, each piece's records are gathered for `on_batch`.
  enum class Records { kNotGathered, kGathered };
  void Start(std::string_view content, Records records);
  // Hands on the recipes of the oldest text started and not yet handed on,
  // as Read does. When a handler or the reading throws, every text started
  // is dropped and the exception passed on.
  void Deliver(const std::function<void(ParsedRecipe&&)>& on_recipe,
               const std::function<void(SkippedRecipe&&)>& on_skipped,
               const std::function<void(EncodedRecipeBatch&)>& on_batch = {});

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// True when `line` opens a recipe: it begins with "MMMMM" or "-----" and
// contains "Meal-Master" in any case.
bool IsRecipeHeader(std::string_view line);

}  // namespace kobu

#endif  // KOBU_IMPORTER_MEALMASTER_TEXT_H_
