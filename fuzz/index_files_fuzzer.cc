// The index files of a database. A final index file (and a count file) as
// the request processor reads it: any bytes give entries without commas,
// without blanks at their ends and in upper case. Then the way the
// maintenance program makes one, with the lines of the input as titles and
// as categories: work lines of their fixed sizes, sorted, packed into lines
// below 72 characters, which read back as exactly the distinct entries.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/index_files.h"
#include "common/recipe.h"
#include "common/text.h"
#include "fuzz_check.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "processor/index_entries.h"
#include "scratch_dir.h"

namespace {

bool HasLowerCaseLetter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The texts of the entries the title search reads from an index.
std::vector<std::string> EntryTexts(std::string_view content) {
  const kobu::SearchColumn entries = kobu::IndexEntries(content);
  KOBU_FUZZ_CHECK(entries.group_count() == entries.text_count());
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < entries.text_count(); ++i) texts.emplace_back(entries.text(i));
  return texts;
}

void CheckEntries(std::string_view content) {
  const std::vector<std::string> entries = EntryTexts(content);
  KOBU_FUZZ_CHECK(entries.size() >= kobu::SplitLines(content).size());
  for (const std::string& entry : entries) {
    KOBU_FUZZ_CHECK(entry.find(',') == std::string::npos);
    KOBU_FUZZ_CHECK(entry.find('\n') == std::string::npos);
    KOBU_FUZZ_CHECK(entry.empty() || (entry.front() != ' ' && entry.back() != ' '));
    KOBU_FUZZ_CHECK(!HasLowerCaseLetter(entry));
  }
}

void CheckFiles(std::string_view content) {
  const std::filesystem::path index = kobu::fuzz::ScratchDir() / "KOBU_Et.CDF";
  const std::filesystem::path count = kobu::fuzz::ScratchDir() / "KOBU_ET.MAX";
  static kobu::PosixFileSystem files;
  kobu::WriteFile(files, index, content);
  kobu::WriteFile(files, count, content);
  const std::optional<std::string> read = kobu::ReadIndexFileIfPresent(files, index);
  KOBU_FUZZ_CHECK(read.has_value() == !content.empty());
  if (read) KOBU_FUZZ_CHECK(*read == content);
  try {
    const std::string line = kobu::ReadCountFileLine(files, count);
    KOBU_FUZZ_CHECK(!content.empty());
    const std::vector<std::string_view> lines = kobu::SplitLines(content);
    KOBU_FUZZ_CHECK(line == (lines.empty() ? std::string_view() : lines.front()));
  } catch (const kobu::FatalError& error) {
    KOBU_FUZZ_CHECK(content.empty() && error.number() == kobu::kErrorInputPastEnd);
  }
}

// The entry a work line stands for, as PackIndex takes it.
std::string_view EntryOf(std::string_view line) {
  return kobu::TrimTrailingBlanks(line.empty() ? line : line.substr(0, line.size() - 1));
}

// `work` sorted as the maintenance program sorts the work file.
std::string Sorted(const std::string& work) {
  std::vector<std::string_view> lines = kobu::SplitLines(work);
  std::stable_sort(lines.begin(), lines.end());
  std::string sorted;
  for (std::string_view line : lines) {
    sorted.append(line);
    sorted.append("\r\n");
  }
  return sorted;
}

template <typename MakeRecord>
void CheckBuild(const std::vector<std::string_view>& texts, MakeRecord make_record,
                std::size_t record_size) {
  std::string work;
  for (std::string_view text : texts) {
    const std::string record = make_record(text);
    KOBU_FUZZ_CHECK(record.size() == record_size);
    KOBU_FUZZ_CHECK(record.find_first_of("\r\n") == record_size - 2);
    work += record;
  }
  const std::string sorted = Sorted(work);

  // The distinct entries in sorted order, as a reader of the final file sees
  // them. Empty ones are left out on both sides: no search lists them.
  std::vector<std::string> expected;
  std::string_view previous;
  std::size_t distinct = 0;
  for (std::string_view line : kobu::SplitLines(sorted)) {
    const std::string_view entry = EntryOf(line);
    if (entry == previous) continue;
    previous = entry;
    ++distinct;
    std::string read = kobu::FoldUpper(kobu::TrimBlanks(entry));
    if (!read.empty()) expected.push_back(std::move(read));
  }

  std::string final_index;
  std::vector<std::string> echoed;
  const std::size_t count = kobu::PackIndex(
      sorted, final_index, [&echoed](std::string_view line) { echoed.emplace_back(line); });
  KOBU_FUZZ_CHECK(count == distinct);
  KOBU_FUZZ_CHECK((final_index == "\r\n") == (count == 0));
  const std::vector<std::string_view> lines = kobu::SplitLines(final_index);
  KOBU_FUZZ_CHECK(lines.size() == echoed.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    KOBU_FUZZ_CHECK(lines[i] == echoed[i]);
    KOBU_FUZZ_CHECK(lines[i].size() < kobu::kIndexLineLimit);
  }
  std::vector<std::string> entries = EntryTexts(final_index);
  std::erase(entries, std::string());
  KOBU_FUZZ_CHECK(entries == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content = kobu::fuzz::AsText(data, size);
  CheckEntries(content);
  CheckFiles(content);

  // Titles and categories with a comma or a CR would not stay one entry;
  // the format cannot carry them.
  std::vector<std::string_view> texts;
  for (std::string_view line : kobu::SplitLines(content)) {
    if (line.find_first_of(",\r") == std::string_view::npos) texts.push_back(line);
  }
  CheckBuild(texts, kobu::TitleIndexRecord, kobu::kTitleIndexRecordSize);
  CheckBuild(texts, kobu::CategoryIndexRecord, kobu::kCategoryIndexRecordSize);
  return 0;
}
