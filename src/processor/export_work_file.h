// The export work file "KOBUEWRK.TMP" in the working directory: the text
// of the last GET:, ALL: or CAT: answer (the exported recipe, or the result
// list). It is kept open from the first answer that writes it to the end of
// the run, and each answer writes its text from offset 0 and cuts the file
// to that length: no answer opens the file again, and none frees and
// allocates its disk blocks anew.
#ifndef KOBU_PROCESSOR_EXPORT_WORK_FILE_H_
#define KOBU_PROCESSOR_EXPORT_WORK_FILE_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "host/file.h"
#include "host/file_system.h"

namespace kobu {

class ExportWorkFile {
 public:
  explicit ExportWorkFile(FileSystem& files) : files_(files) {}
  ExportWorkFile(const ExportWorkFile&) = delete;
  ExportWorkFile& operator=(const ExportWorkFile&) = delete;

  // Makes the file's content `text`, creating it when missing. A failed
  // write throws (a full disk is 61); the file is opened again next time.
  void Write(std::string_view text);
  // Deletes the file when it exists (an answer that found nothing).
  void Delete();

 private:
  FileSystem& files_;
  std::optional<File> file_;
  std::uint64_t length_ = 0;  // of the file as this run last left it
};

}  // namespace kobu

#endif  // KOBU_PROCESSOR_EXPORT_WORK_FILE_H_
