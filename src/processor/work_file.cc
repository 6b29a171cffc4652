/*
 * Gathers request records as text in memory, appends them to the work file in large blocks, and
 * sorts that file afterwards. Close must come before SortWorkFile, or the last gathered lines miss
 * the sort.
 */
#include "processor/work_file.h"

#include "host/files.h"

namespace kobu {

namespace {

// The lines gathered before they are written.
constexpr std::size_t kWriteBlock = std::size_t{1} << 20;

}  // namespace

void WorkFileWriter::Append(std::span<const RequestRecord> records) {
  for (const RequestRecord& record : records) pending_ += FormatRequestRecord(record);
  // Tested only after the whole span is added, so one call's records are never split between two
  // writes.
  if (pending_.size() >= kWriteBlock) Write();
}

void WorkFileWriter::Write() {
  if (pending_.empty()) return;
  if (!file_) file_ = files_.Open(files_.NameForCreate(work_file_), OpenMode::kAppend);
  file_->Append(pending_);
  // Cleared only after the append returns; if it throws, the lines stay pending.
  pending_.clear();
}

void WorkFileWriter::Close() {
  Write();
  if (file_) file_->Close();
  file_.reset();
}

bool SortWorkFile(FileSystem& files, const std::filesystem::path& work_file, Console& console) {
  if (FileLength(files, work_file) == 0) {
    console.Print("\n");
    console.PrintLine(kNothingToAnswerText);
    console.Print("\n\n");
    return false;
  }
  console.Print("\n");
  console.PrintLine(kSortingText);
  console.Print("\n");
  SortLinesInPlace(files, work_file);
  console.Print("\n");
  return true;
}

}  // namespace kobu
