#include "processor/language_file.h"

#include <optional>

#include "common/error_table.h"
#include "common/text.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "host/paths.h"
#include "processor/program_texts.h"

namespace kobu {

namespace {

constexpr std::size_t kTestingTextWidth = 31;
constexpr std::size_t kLoadingRowClearWidth = 37;

bool IsSeparator(std::string_view line) { return ContainsFolded(line, kSectionSeparator); }

// The lines of the file read one after another, as a sequential reader of
// the file would: reading at the end is the "input past end of file" error.
class LineReader {
 public:
  explicit LineReader(std::string_view content) : lines_(SplitLines(content)) {}

  bool AtEnd() const { return next_ >= lines_.size(); }

  std::string_view Read() {
    if (AtEnd()) throw FatalError(kErrorInputPastEnd, "language file: entry not closed");
    return lines_[next_++];
  }

  // Reads lines until a separator; false when the end comes first.
  bool SkipToSeparator() {
    while (!AtEnd()) {
      if (IsSeparator(Read())) return true;
    }
    return false;
  }

 private:
  std::vector<std::string_view> lines_;
  std::size_t next_ = 0;
};

// What a key line names: a value (the robot's name as index -1, or the word
// of command 0..7) or a text block (index of its TextKey).
struct KeyMatch {
  bool is_text = false;
  int index = -1;
};

std::optional<TextKey> MatchTextKey(std::string_view key_line) {
  for (int i = 0; i < kTextKeyCount; ++i) {
    if (ContainsFolded(key_line, kTextKeys[i])) return static_cast<TextKey>(i);
  }
  return std::nullopt;
}

// All keys in table order: the user name, the command words, the text keys.
std::optional<KeyMatch> MatchAnyKey(std::string_view key_line) {
  if (ContainsFolded(key_line, kRobotUserNameKey)) return KeyMatch{false, -1};
  for (int i = 0; i < kCommandCount; ++i) {
    std::string key = std::string(kCommandWordKeyPrefix) + std::string(kCommands[i].internal_word);
    if (ContainsFolded(key_line, key)) return KeyMatch{false, i};
  }
  if (std::optional<TextKey> text = MatchTextKey(key_line)) {
    return KeyMatch{true, static_cast<int>(*text)};
  }
  return std::nullopt;
}

using LineCounts = std::array<std::size_t, kTextKeyCount>;

// The count pass: the content line count of every text entry. Value keys
// are not recognised here; their entries are walked over like unknown ones.
LineCounts CountPass(std::string_view content, Console& console) {
  LineCounts counts{};
  console.MoveTo(kMessageRow, 1);
  console.Print(kReadingLanguageFileText);
  LineReader reader(content);
  while (reader.SkipToSeparator()) {
    // At a separator: the next line is a key line.
    while (!reader.AtEnd()) {
      std::optional<TextKey> key = MatchTextKey(reader.Read());
      // An unrecognised entry: scanning goes on with the line after its key
      // line, so the conventional "$---" after it is the next separator.
      if (!key) break;
      console.Print(".");
      reader.Read();  // the skipped line
      std::size_t count = 0;
      while (!IsSeparator(reader.Read())) ++count;
      counts[static_cast<int>(*key)] = count;
      // The separator just read opens the next entry.
    }
  }
  return counts;
}

void LoadPass(std::string_view content, const LineCounts& counts, Console& console,
              LanguageTexts& texts) {
  console.MoveTo(kMessageRow, 1);
  console.Print(std::string(kLoadingRowClearWidth, ' '));
  console.MoveTo(kMessageRow, 1);
  console.Print(kLoadingLanguageFileText);
  LineReader reader(content);
  while (reader.SkipToSeparator()) {
    while (!reader.AtEnd()) {
      std::optional<KeyMatch> key = MatchAnyKey(reader.Read());
      if (!key) break;  // unrecognised: look for a separator from the next line
      console.Print(".");
      reader.Read();  // the skipped line
      if (!key->is_text) {
        std::string value(reader.Read());
        if (key->index < 0) {
          texts.robot_user_name = std::move(value);
        } else {
          texts.user_words[key->index] = std::move(value);
        }
        // The line after the value is expected to be the next separator;
        // anything else is searched past like a header.
        if (!IsSeparator(reader.Read())) break;
        continue;
      }
      // The block is made with the count of the count pass; a block of no
      // lines cannot be made, nor one that exists already.
      const std::size_t count = counts[key->index];
      ResponseText& block = texts.blocks[key->index];
      if (count == 0) {
        throw FatalError(kErrorSubscriptOutOfRange,
                         "language file: empty entry " + std::string(kTextKeys[key->index]));
      }
      if (block.present) {
        throw FatalError(kErrorDuplicateDefinition,
                         "language file: second entry " + std::string(kTextKeys[key->index]));
      }
      block.present = true;
      block.lines.reserve(count);
      for (std::size_t i = 0; i < count; ++i) block.lines.emplace_back(reader.Read());
      // The line after the content is taken as the next separator, as the
      // count pass found it.
      reader.Read();
    }
  }
}

}  // namespace

bool TestLanguageFile(FileSystem& files, std::string& language_filename, Console& console) {
  console.MoveTo(kMessageRow, 1);
  console.Print(PadOrCut(kTestingLanguageFileText, kTestingTextWidth));
  if (FileHasContent(files, MapPath(language_filename))) return true;
  const std::string configured = language_filename;
  language_filename = std::string(kDefaultLanguageFilename);
  if (FileHasContent(files, MapPath(language_filename))) return true;
  console.ClearScreen();
  console.PrintOutcome(kNoLanguageFileText);
  // The files tried, as a fatal error names its file.
  console.PrintOutcome(FailedFileLine(kErrorFileNotFound, {}, configured));
  if (MapPath(configured).lexically_normal() != MapPath(language_filename).lexically_normal()) {
    console.PrintOutcome(FailedFileLine(kErrorFileNotFound, {}, language_filename));
  }
  return false;
}

LanguageTexts LoadLanguageText(std::string_view content, Console& console) {
  const LineCounts counts = CountPass(content, console);
  LanguageTexts texts;
  LoadPass(content, counts, console, texts);
  return texts;
}

LanguageTexts LoadLanguageFile(FileSystem& files, std::string_view language_filename,
                               Console& console) {
  const std::string content = ReadFile(files, MapPath(language_filename));
  return LoadLanguageText(content, console);
}

void ApplyUserWords(const LanguageTexts& texts, CommandWordTable& table) {
  for (int i = 0; i < kCommandCount; ++i) table[i].user_word = texts.user_words[i];
}

}  // namespace kobu
