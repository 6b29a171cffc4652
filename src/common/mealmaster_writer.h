// Writing recipes held in memory into the Meal-Master database files
// INDEX.MME, INGRED.MME and DIRECT.MME (layouts in mealmaster_format.h), so
// that the reader (mealmaster_db.h) gives back the same lines in the same
// order. The importer builds databases with it, and tests build theirs.
// The request processor and the maintenance program never write these files.
//
// How a recipe is laid out: its ingredient lines go to slots 1, 2, ... in
// order and its direction lines to slots 100, 99, ... in order. The slot map
// holds "I" in slots 1 .. p - 1 and "D" in slots p .. 100, with
// p = max(ingredients, 1) + 1, and no "X"; so the reader's ingredient range is
// 1 .. p - 1 and its direction range p .. 100. Unused slots hold 0.
//
// Texts longer than their field are cut; character areas are filled with
// blanks after the text; bytes the reader does not use are 0.
#ifndef KOBU_COMMON_MEALMASTER_WRITER_H_
#define KOBU_COMMON_MEALMASTER_WRITER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/mealmaster_format.h"
#include "common/recipe.h"
#include "common/worker_thread.h"
#include "host/file_system.h"

namespace kobu {

// The most lines of each kind a recipe can have. Whatever the slot map, slot 1
// is always in the ingredient range and slots 99 and 100 always in the
// direction range, and no slot may be read as both; hence at most 98
// ingredient lines, at most 99 direction lines and at most 100 together.
inline constexpr std::size_t kMaxIngredientLines = 98;
inline constexpr std::size_t kMaxDirectionLines = 99;
inline constexpr std::size_t kMaxRecipeLines = kSlotCount;

// True when the recipe's lines fit the slots by the limits above. A recipe
// that does not fit is never written, not even in part.
bool RecipeFitsSlots(const Recipe& recipe);

// The Microsoft Binary Format single nearest to `value`, four bytes least
// significant first (exponent last), as MbfSingle reads them. The value is
// first rounded to single precision; 0, values too small for the format and
// NaN give four zero bytes; values too large give the largest magnitude.
std::array<std::uint8_t, 4> EncodeMbfSingle(double value);

// One INDEX.MME record for `recipe`, whose ingredient lines are stored at
// INGRED.MME records first_ingredient, first_ingredient + 1, ... and whose
// direction lines at DIRECT.MME records first_direction, ... (each at least 2
// and the last one at most kMaxSlotRecordNumber). Up to five categories are
// written (more are dropped; none gives an empty category 1); the yield is
// held to 16 bits signed. Throws FatalError 9 when the recipe does not fit
// the slots and 6 when a record number cannot be stored.
void EncodeIndexRecord(const Recipe& recipe, std::size_t first_ingredient,
                       std::size_t first_direction, std::span<std::uint8_t, kIndexRecordSize> out);
void EncodeIngredient(const Ingredient& ingredient,
                      std::span<std::uint8_t, kIngredientRecordSize> out);
void EncodeDirection(std::string_view text, std::span<std::uint8_t, kDirectionRecordSize> out);

// A recipe's records encoded before their place in the files is known, so
// that encoding can be done apart from writing (the importer encodes on the
// threads that read the text): the index record, its ingredient records and
// its direction records, one after the other. The slot pointers are written
// when the recipe is appended, as the record numbers are known only then.
struct EncodedRecipe {
  std::string records;
  std::size_t ingredients = 0;
  std::size_t directions = 0;
};

// The records of `recipe`, written over `out` (whose memory is kept). Throws
// FatalError 9 when it does not fit the slots.
void EncodeRecipe(const Recipe& recipe, EncodedRecipe& out);

// The records of recipes that follow one another, gathered into one buffer
// per file, so that the writer takes them as they stand instead of copying
// every record (the importer gathers a piece of text's recipes on the
// thread that read them). The slot pointers count the batch's own line
// records from 1; the writer adds the place of the batch's first line
// records in the files.
struct EncodedRecipeBatch {
  struct Lines {
    std::uint8_t ingredients = 0;
    std::uint8_t directions = 0;
  };
  std::string index;
  std::string ingredients;
  std::string directions;
  std::vector<Lines> lines;  // of each recipe, in order
  std::size_t ingredient_count = 0;
  std::size_t direction_count = 0;

  bool empty() const { return lines.empty(); }
  // Empties the batch, keeping its memory.
  void Clear();
};

// Adds `recipe` to the end of `batch`.
void AddToBatch(const EncodedRecipe& recipe, EncodedRecipeBatch& batch);
// The same for a recipe not encoded before, encoded straight into the
// batch's buffers. Throws FatalError 9 (the batch as it was) when it does
// not fit the slots.
void AddToBatch(const Recipe& recipe, EncodedRecipeBatch& batch);

// Appends recipes to the three files of one directory, holding the records in
// memory and writing each file with few large appends. While one batch of
// records is written on a thread of its own, the next one is gathered; the
// file system is therefore used from two threads at once (the host's allows
// that). A file that is missing
// or empty is created with its first record (all zero bytes, never a recipe
// or a line); a file ending in a partial record has that record filled up
// with zero bytes first. Names are matched without regard to letter case.
// INGRED.MME and DIRECT.MME are always written before INDEX.MME, so an index
// record never refers to a line that is not yet on disk.
class DatabaseWriter {
 public:
  // Buffered bytes of all three files after which they are written out: few
  // writes, and buffers small enough to stay in the processor's cache
  // between being filled and being written. The records of a few pieces of
  // text are enough: with both sets of buffers within a processor's own
  // cache, the buffers the reading threads fill next and those the write
  // copies from are still there, which on two processors makes the import a
  // tenth faster than sets of megabytes that have left it by then.
  static constexpr std::size_t kWriteThreshold = 512u << 10;

  // Looks at the three files of `directory`; writes nothing yet.
  // Writes through `files`.
  DatabaseWriter(FileSystem& files, const std::filesystem::path& directory);
  DatabaseWriter(const DatabaseWriter&) = delete;
  DatabaseWriter& operator=(const DatabaseWriter&) = delete;

  // Adds one recipe. Throws FatalError 9 (nothing added) when it does not fit
  // the slots, 6 when the files would need record numbers beyond
  // kMaxSlotRecordNumber. Starts writing the buffered records when the
  // buffers are large; a failure of that write is thrown by a later Append
  // or by Finish.
  void Append(const Recipe& recipe);
  // The same for a recipe encoded before; throws only FatalError 6.
  void Append(const EncodedRecipe& recipe);
  // The same for a batch of recipes, whose buffers the writer takes over;
  // the batch is left empty, with the memory of buffers written before, so
  // that gathering the next batch allocates little. Throws only FatalError 6
  // (nothing added, the batch as it was).
  void Append(EncodedRecipeBatch& batch);

  // Writes every buffered record. Records appended after the last Finish are
  // lost when the writer is destroyed.
  void Finish();

  ~DatabaseWriter();

  std::size_t recipes_appended() const { return recipes_appended_; }
  // The threads this writer started (its background writer, once used).
  std::size_t threads_started() const { return write_thread_.threads_started(); }

 private:
  struct PendingFile {
    std::filesystem::path path;
    std::size_t record_size = 0;
    std::size_t next_record = 0;  // number the next appended record gets
    std::string buffer;           // bytes appended recipe by recipe, not yet written
    // Buffers not yet written, in file order; `buffer` goes on after them.
    std::vector<std::string> queued;
    std::vector<std::string> writing;  // buffers being written in the background
  };

  // What becomes of a partial last record left by a write that failed.
  enum class PartialRecord { kFillUp, kCutOff };
  PendingFile Prepare(const std::filesystem::path& path, std::size_t record_size,
                      PartialRecord partial_record);
  // Starts a write when the records not yet written are many.
  void WriteWhenLarge();
  // Hands the buffered records to a write in the background.
  void StartWrite();
  // Moves the file's bytes not yet written, in order, into `out` (emptied
  // first, its memory kept).
  static void TakeUnwritten(PendingFile& file, std::vector<std::string>& out);
  // `buffer`, emptied, if there is a spare one; else left as it is.
  void ReuseSpare(std::string& buffer);
  // Waits for that write; throws its failure.
  void AwaitWrite();

  FileSystem& files_;
  PendingFile index_;
  PendingFile ingredients_;
  PendingFile directions_;
  std::size_t recipes_appended_ = 0;
  std::size_t queued_bytes_ = 0;    // in the files' `queued` buffers
  std::vector<std::string> spare_;  // written buffers, emptied, memory kept
  EncodedRecipe encoded_;           // the recipe being appended, reused
  std::future<void> write_;         // the write in the background, if any
  // The one thread every background write of this writer runs on; last, so
  // that it ends before what its writes use.
  WorkerThread write_thread_;
};

// Appends all `recipes` to the database in `directory` in their order.
// Throws FatalError 9 before writing anything when one of them does not fit
// the slots.
void AppendRecipes(FileSystem& files, const std::filesystem::path& directory,
                   const std::vector<Recipe>& recipes);

}  // namespace kobu

#endif  // KOBU_COMMON_MEALMASTER_WRITER_H_
