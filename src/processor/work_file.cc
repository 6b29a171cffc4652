#include "processor/work_file.h"

#include "host/files.h"

namespace kobu {

void AppendRequestRecord(const std::filesystem::path& work_file, const RequestRecord& record) {
  AppendToFile(work_file, FormatRequestRecord(record));
}

bool SortWorkFile(const std::filesystem::path& work_file, Console& console) {
  if (FileLength(work_file) == 0) {
    console.Print("\n");
    console.PrintLine(kNothingToAnswerText);
    console.Print("\n\n");
    return false;
  }
  console.Print("\n");
  console.PrintLine(kSortingText);
  console.Print("\n");
  SortLinesInPlace(work_file);
  console.Print("\n");
  return true;
}

}  // namespace kobu
