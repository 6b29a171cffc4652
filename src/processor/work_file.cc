/*
 * Writes request records through one lazily opened handle; a separate step then sorts the file by
 * path, or reports that nothing was queued.
 */
#include "processor/work_file.h"

#include "host/files.h"

namespace kobu {

void WorkFileWriter::Append(std::span<const RequestRecord> records) {
  // Leaves before the open, so an empty batch creates no file.
  if (records.empty()) return;
  std::string lines;
  for (const RequestRecord& record : records) lines += FormatRequestRecord(record);
  if (!file_) file_ = files_.Open(files_.NameForCreate(work_file_), OpenMode::kAppend);
  file_->Append(lines);
}

void WorkFileWriter::Close() {
  if (file_) file_->Close();
  // With the handle gone, a second Close does nothing and a later Append reopens the file.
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
