#include "importer/mealmaster_text.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "common/mealmaster_writer.h"
#include "common/ordered_work.h"
#include "common/text.h"
#include "host/usable_cpus.h"
#include "importer/line_ends.h"
#include "importer/mealmaster_body.h"
#include "importer/mealmaster_fields.h"
#include "importer/stored_text.h"

namespace kobu {
namespace {

using mealmaster_text::kDashMarker;
using mealmaster_text::kMmmmmMarker;
using mealmaster_text::ReadingMemory;
using mealmaster_text::ReadMealMasterBody;
using mealmaster_text::ReadOwnExportBody;

constexpr std::string_view kMealMasterWord = "Meal-Master";
constexpr char kDosEndOfFile = '\x1a';
constexpr char kGatewayPrefix = ';';

enum class Layout { kMealMaster, kOwnExport };

}  // namespace

bool IsRecipeHeader(std::string_view line) {
  return (line.starts_with(kMmmmmMarker) || line.starts_with(kDashMarker)) &&
         ContainsFolded(line, kMealMasterWord);
}

namespace {

std::string TooLargeReason(const Recipe& recipe) {
  return std::string(kTooLargeReason) + " (" + std::to_string(recipe.ingredients.size()) +
         " ingredient and " + std::to_string(recipe.directions.size()) +
         " direction lines): " + recipe.title;
}

// The text without DOS end-of-file bytes (and line ends or blanks mixed with
// them) at its very end.
std::string_view WithoutEndOfFile(std::string_view content) {
  std::size_t last = content.find_last_not_of(std::string_view("\x1a\r\n ", 4));
  std::size_t keep = last == std::string_view::npos ? 0 : last + 1;
  if (content.find(kDosEndOfFile, keep) == std::string_view::npos) return content;
  return content.substr(0, keep);
}

// A header line, alone or behind the gateway prefix.
struct HeaderProbe {
  bool is_header = false;
  bool gateway = false;
};

HeaderProbe ProbeHeader(std::string_view line) {
  if (IsRecipeHeader(line)) return {true, false};
  if (line.starts_with(kGatewayPrefix) && IsRecipeHeader(line.substr(1))) return {true, true};
  return {};
}

// The lines of a text one at a time from a line start `begin` on, each
// without its line end (LF, and up to two CR before it; a last line without
// LF loses one CR), numbered from 1. Reading them one by one spares a list of
// every line of a large file. The lines that start before `stop` are
// counted on the way.
class LineCursor {
 public:
  LineCursor(std::string_view text, std::size_t begin, std::size_t stop)
      : text_(text), line_ends_(text), next_(begin), stop_(stop) {
    Next();
  }

  bool done() const { return done_; }
  std::string_view line() const { return line_; }
  std::size_t number() const { return number_; }
  // Where the line starts in the text.
  std::size_t start() const { return start_; }
  // The lines passed so far that start before `stop`.
  std::size_t lines_before_stop() const { return lines_before_stop_; }
  // Whether the line (with the CRs of its end) may hold a byte stored as a
  // blank: a control byte but TAB, LF and a CR followed by LF.
  bool may_hold_control_byte() const { return stray_; }

  void Next() {
    start_ = next_;
    if (next_ >= text_.size()) {
      done_ = true;
      line_ = {};
      return;
    }
    ++number_;
    if (next_ < stop_) lines_before_stop_ = number_;
    const std::size_t end = line_ends_.Find(next_);
    stray_ = line_ends_.stray();
    const bool has_end = end < text_.size();
    line_ = text_.substr(next_, end - next_);
    if (has_end && line_.ends_with('\r')) line_.remove_suffix(1);
    if (line_.ends_with('\r')) line_.remove_suffix(1);
    next_ = has_end ? end + 1 : text_.size();
  }

 private:
  std::string_view text_;
  LineEnds line_ends_;
  std::size_t next_;  // start of the line after this one
  std::size_t stop_;
  std::size_t start_ = 0;
  std::string_view line_;
  std::size_t number_ = 0;
  std::size_t lines_before_stop_ = 0;
  bool stray_ = false;
  bool done_ = false;
};

using RecipeHandler = std::function<void(ParsedRecipe&&)>;
using SkipHandler = std::function<void(SkippedRecipe&&)>;
using BatchHandler = std::function<void(EncodedRecipeBatch&)>;

// What one piece of a text gives: the recipes whose header lines start in
// it, numbered from its first line as line 1, and how many lines it has.
// A piece's Piece object is used again for a later piece, so the recipes
// are read into the objects that held the earlier piece's recipes.
struct Piece {
  std::size_t begin = 0;  // a line start
  std::size_t end = 0;    // the next piece's begin
  std::size_t lines = 0;
  std::vector<ParsedRecipe> recipes;  // this piece's are the first recipe_count
  std::size_t recipe_count = 0;
  std::vector<SkippedRecipe> skipped;
  EncodedRecipeBatch batch;  // the records of the recipes, when gathered
  ReadingMemory memory;
  std::thread::id reader;  // the thread that read into it last
};

// The object the piece's next recipe is read into.
ParsedRecipe& NextRecipe(Piece& piece) {
  if (piece.recipe_count == piece.recipes.size()) piece.recipes.emplace_back();
  return piece.recipes[piece.recipe_count];
}

// What ReadRecipeLines finds of a recipe's lines.
struct RecipeLines {
  Layout layout;
  // Whether one of them (header, body or end line) may hold a byte stored
  // as a blank; every text the recipe stores comes from them.
  bool may_hold_control_byte;
};

// The lines of the recipe whose header is the cursor's line (in `body`,
// which is cleared first), the cursor left after them.
RecipeLines ReadRecipeLines(LineCursor& lines, std::vector<std::string_view>& body) {
  HeaderProbe probe = ProbeHeader(lines.line());
  std::string_view header = probe.gateway ? lines.line().substr(1) : lines.line();
  Layout layout = ContainsFolded(header, kOwnExportMark) ? Layout::kOwnExport : Layout::kMealMaster;
  std::string_view end_marker = (layout == Layout::kOwnExport || header.starts_with(kMmmmmMarker))
                                    ? kMmmmmMarker
                                    : kDashMarker;
  bool control = lines.may_hold_control_byte();
  body.clear();
  for (lines.Next(); !lines.done(); lines.Next()) {
    std::string_view line = lines.line();
    if (ProbeHeader(line).is_header) break;  // a missing end line
    control = control || lines.may_hold_control_byte();
    if (probe.gateway && line.starts_with(kGatewayPrefix)) line.remove_prefix(1);
    if (TrimTrailingBlanks(line) == end_marker) {
      lines.Next();
      break;
    }
    body.push_back(line);
  }
  return {layout, control};
}

// Reads the recipes of `text` whose header lines start in the piece (the
// last of them may go on past its end), and counts the piece's lines. With
// `gather`, their records are also gathered into the piece's batch.
void ReadPiece(std::string_view text, Piece& piece, bool gather) {
  piece.recipe_count = 0;
  piece.skipped.clear();
  piece.batch.Clear();
  LineCursor lines(text, piece.begin, piece.end);
  while (!lines.done() && lines.start() < piece.end) {
    if (!ProbeHeader(lines.line()).is_header) {
      lines.Next();
      continue;
    }
    const std::size_t header_number = lines.number();
    std::vector<std::string_view>& body = piece.memory.body;
    const RecipeLines read = ReadRecipeLines(lines, body);
    const Layout layout = read.layout;
    ParsedRecipe& parsed = NextRecipe(piece);
    Recipe& recipe = parsed.recipe;
    bool has_title =
        layout == Layout::kOwnExport
            ? ReadOwnExportBody(body, recipe, piece.memory)
            : ReadMealMasterBody(body, recipe, piece.memory,
                                 read.may_hold_control_byte ? mealmaster_text::ControlBytes::kMaybe
                                                            : mealmaster_text::ControlBytes::kNone);
    if (!has_title) {
      piece.skipped.push_back({header_number, std::string(kNoTitleReason)});
    } else if (!RecipeFitsSlots(recipe)) {
      piece.skipped.push_back({header_number, TooLargeReason(recipe)});
    } else {
      parsed.line_number = header_number;
      parsed.control_bytes = read.may_hold_control_byte ? BlankControlBytes(recipe) : 0;
      if (gather) {
        AddToBatch(recipe, piece.batch);
        parsed.records.records.clear();
        parsed.records.ingredients = 0;
        parsed.records.directions = 0;
      } else {
        EncodeRecipe(recipe, parsed.records);
      }
      ++piece.recipe_count;
    }
  }
  piece.lines = lines.lines_before_stop();
}

// Hands on a piece's recipes and skipped ones in text order, numbered from
// the `lines_before` lines of the pieces before it.
void DeliverPiece(Piece& piece, std::size_t lines_before, const RecipeHandler& on_recipe,
                  const SkipHandler& on_skipped, const BatchHandler& on_batch) {
  std::size_t recipe = 0;
  auto skipped = piece.skipped.begin();
  while (recipe < piece.recipe_count || skipped != piece.skipped.end()) {
    if (skipped == piece.skipped.end() ||
        (recipe < piece.recipe_count && piece.recipes[recipe].line_number < skipped->line_number)) {
      ParsedRecipe& parsed = piece.recipes[recipe++];
      parsed.line_number += lines_before;
      on_recipe(std::move(parsed));
    } else {
      skipped->line_number += lines_before;
      on_skipped(std::move(*skipped++));
    }
  }
  if (on_batch) on_batch(piece.batch);
}

// ---------------------------------------------------------------------------
// Large texts, read in pieces side by side

// The threads that read pieces: every processor this process may use but
// those kept busy by the importer's own threads (handing on the recipes,
// writing the records, reading the next file), at most 16.
std::size_t ReadingThreads() {
  constexpr std::size_t kOwnThreads = 3;
  constexpr std::size_t kMostThreads = 16;
  const std::size_t processors = UsableCpuCount();
  if (processors <= kOwnThreads + 1) return processors;
  return std::min(processors - kOwnThreads, kMostThreads);
}

// The start of the first line that starts at or after `position`.
std::size_t LineStartFrom(std::string_view text, std::size_t position) {
  if (position == 0 || position >= text.size()) return std::min(position, text.size());
  if (text[position - 1] == '\n') return position;
  const std::size_t end = text.find('\n', position);
  return end == std::string_view::npos ? text.size() : end + 1;
}

// The starts of the pieces of `text`, each the first line start at or after
// a multiple of kTextPieceBytes, and its end: found in one pass. A line
// longer than a piece is searched once, not once for every piece it spans;
// the pieces that start inside it start where it ends, and are empty.
void FindPieceStarts(std::string_view text, std::vector<std::size_t>& starts) {
  const std::size_t count = starts.size() - 1;
  std::size_t found = 0;  // the line start found last; none lies before it
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t position = i * kTextPieceBytes;
    if (position > found) found = LineStartFrom(text, position);
    starts[i] = found;
  }
  starts[count] = text.size();
}

}  // namespace

TextReadResult ReadMealMasterText(std::string_view content) {
  TextReadResult result;
  ReadMealMasterText(
      content, [&](ParsedRecipe&& parsed) { result.recipes.push_back(std::move(parsed)); },
      [&](SkippedRecipe&& skipped) { result.skipped.push_back(std::move(skipped)); });
  return result;
}

void ReadMealMasterText(std::string_view content,
                        const std::function<void(ParsedRecipe&&)>& on_recipe,
                        const std::function<void(SkippedRecipe&&)>& on_skipped) {
  MealMasterTextReader().Read(content, on_recipe, on_skipped);
}

// A text started and not yet handed on.
struct StartedText {
  std::string_view content;
  std::vector<std::size_t> starts;  // of its pieces, and its end
  std::size_t first_piece = 0;      // in the sequence of the pieces of all texts
  bool gather = false;
  bool alone = false;  // read on the calling thread when handed on
};

struct MealMasterTextReader::State {
  // The pieces read and not yet handed on, at most `window`, each in a slot
  // of its own. A thread reads into a free slot it read into before, when
  // there is one: the memory of the recipes it holds is then still in that
  // processor's cache, not in another's.
  std::vector<Piece> slots;
  std::size_t window = 1;
  std::vector<std::size_t> slot_of;  // piece i of the sequence is in slot slot_of[i % window]
  std::mutex slots_mutex;
  std::vector<std::size_t> free_slots;  // guarded by slots_mutex

  std::size_t TakeSlot() {
    const std::thread::id reader = std::this_thread::get_id();
    std::lock_guard lock(slots_mutex);
    // There is one: no more pieces are under way or waiting than slots.
    std::size_t taken = free_slots.size() - 1;
    for (std::size_t k = 0; k < free_slots.size(); ++k) {
      if (slots[free_slots[k]].reader == reader) taken = k;
    }
    const std::size_t slot = free_slots[taken];
    free_slots[taken] = free_slots.back();
    free_slots.pop_back();
    slots[slot].reader = reader;
    return slot;
  }
  void FreeSlot(std::size_t slot) {
    std::lock_guard lock(slots_mutex);
    free_slots.push_back(slot);
  }
  // Once no piece is under way or waiting any more.
  void FreeAllSlots() {
    std::lock_guard lock(slots_mutex);
    free_slots.clear();
    for (std::size_t slot = 0; slot < slots.size(); ++slot) free_slots.push_back(slot);
  }

  Piece alone;  // for the pieces read on the calling thread
  std::deque<StartedText> texts;
  std::size_t pieces = 0;  // of all texts given to the threads
  // Started by the first large text. Last, so that its threads end before
  // the texts and slots they use go.
  std::unique_ptr<OrderedWork> workers;
};

MealMasterTextReader::MealMasterTextReader() : state_(std::make_unique<State>()) {}
MealMasterTextReader::~MealMasterTextReader() = default;

std::size_t MealMasterTextReader::threads_started() const {
  return state_->workers ? state_->workers->threads() : 0;
}

void MealMasterTextReader::Read(std::string_view content,
                                const std::function<void(ParsedRecipe&&)>& on_recipe,
                                const std::function<void(SkippedRecipe&&)>& on_skipped,
                                const std::function<void(EncodedRecipeBatch&)>& on_batch) {
  Start(content, on_batch ? Records::kGathered : Records::kNotGathered);
  Deliver(on_recipe, on_skipped, on_batch);
}

void MealMasterTextReader::Start(std::string_view content, Records records) {
  State& state = *state_;
  StartedText& text = state.texts.emplace_back();
  text.content = WithoutEndOfFile(content);
  text.gather = records == Records::kGathered;
  // Every header line starts a recipe, whatever comes before it, so pieces
  // that start at line starts are read alone, side by side, each recipe by
  // the piece its header line starts in.
  const std::size_t count =
      std::max<std::size_t>((text.content.size() + kTextPieceBytes - 1) / kTextPieceBytes, 1);
  text.starts.resize(count + 1);
  FindPieceStarts(text.content, text.starts);
  if (count > 1 && !state.workers) {
    state.workers = std::make_unique<OrderedWork>(ReadingThreads());
    // A slot is free again once the piece read into it has been handed on;
    // pieces read ahead keep the threads going while one piece is slow.
    state.window = std::max<std::size_t>(4 * state.workers->threads(), 1);
    state.slots.resize(state.window);
    state.slot_of.resize(state.window);
    state.FreeAllSlots();
  }
  if (!state.workers) {
    text.alone = true;
    return;
  }
  text.first_piece = state.pieces;
  state.pieces += count;
  state.workers->Add(count, state.window, [&state, &text](std::size_t i) {
    const std::size_t slot = state.TakeSlot();
    state.slot_of[(text.first_piece + i) % state.window] = slot;
    Piece& piece = state.slots[slot];
    piece.begin = text.starts[i];
    piece.end = text.starts[i + 1];
    ReadPiece(text.content, piece, text.gather);
  });
}

void MealMasterTextReader::Deliver(const std::function<void(ParsedRecipe&&)>& on_recipe,
                                   const std::function<void(SkippedRecipe&&)>& on_skipped,
                                   const std::function<void(EncodedRecipeBatch&)>& on_batch) {
  State& state = *state_;
  if (state.texts.empty()) return;
  StartedText& text = state.texts.front();
  std::size_t lines_before = 0;
  try {
    if (text.alone) {
      for (std::size_t i = 0; i + 1 < text.starts.size(); ++i) {
        state.alone.begin = text.starts[i];
        state.alone.end = text.starts[i + 1];
        ReadPiece(text.content, state.alone, text.gather);
        DeliverPiece(state.alone, lines_before, on_recipe, on_skipped, on_batch);
        lines_before += state.alone.lines;
      }
    } else {
      state.workers->Deliver([&](std::size_t i) {
        const std::size_t slot = state.slot_of[(text.first_piece + i) % state.window];
        Piece& piece = state.slots[slot];
        DeliverPiece(piece, lines_before, on_recipe, on_skipped, on_batch);
        lines_before += piece.lines;
        state.FreeSlot(slot);
      });
    }
  } catch (...) {
    // The texts after this one are dropped too; the threads end their work
    // on them first.
    if (state.workers) {
      state.workers->DropAll();
      state.FreeAllSlots();
    }
    state.texts.clear();
    throw;
  }
  state.texts.pop_front();
}

}  // namespace kobu
