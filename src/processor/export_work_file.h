// The export work file "KOBUEWRK.TMP" in the working directory: the text
// of the last GET:, ALL: or CAT: answer (the exported recipe, or the result
// list). What an answer leaves there is written when the answering ends
// (Flush), not once per answer: only the last one stays, and the next run
// deletes it at its start. The file is kept open from its first write to
// the end of the run, written from offset 0 and cut to the text's length,
// so that no write opens it again or frees and allocates its disk blocks
// anew.
#ifndef KOBU_PROCESSOR_EXPORT_WORK_FILE_H_
#define KOBU_PROCESSOR_EXPORT_WORK_FILE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/file.h"
#include "host/file_system.h"

namespace kobu {

class ExportWorkFile {
 public:
  explicit ExportWorkFile(FileSystem& files) : files_(files) {}
  ExportWorkFile(const ExportWorkFile&) = delete;
  ExportWorkFile& operator=(const ExportWorkFile&) = delete;

  // The file's content is to be `text`.
  void Write(std::string_view text);
  // The file is to be gone (an answer that found nothing).
  void Delete();
  // Makes the file what the last Write or Delete asked for: its content,
  // the file created when missing, or the file deleted when it exists. A
  // failure throws HostFailure (a full disk is 61); the file is opened
  // again by the next Flush.
  void Flush();

 private:
  enum class Wanted { kAsItIs, kText, kGone };

  FileSystem& files_;
  Wanted wanted_ = Wanted::kAsItIs;
  std::string text_;  // with kText
  std::optional<File> file_;
  std::uint64_t length_ = 0;  // of the file as this run last left it
};

}  // namespace kobu

#endif  // KOBU_PROCESSOR_EXPORT_WORK_FILE_H_
