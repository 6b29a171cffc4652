// The importer's input files, read one after the other: the next few are
// read on threads of their own while the caller works on the current one,
// so that reading files and importing the ones before them overlap.
#ifndef KOBU_IMPORTER_INPUT_FILES_H_
#define KOBU_IMPORTER_INPUT_FILES_H_

#include <cstddef>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "host/file_system.h"
#include "importer/text_encoding.h"

namespace kobu {

class InputFiles {
 public:
  // Reads through `files`, which is then used from two threads at once.
  // With `detect_encoding`, each file's encoding is found on the reading
  // thread too (the importer's own thread is the busiest).
  InputFiles(FileSystem& files, std::vector<std::filesystem::path> paths,
             bool detect_encoding = false);
  InputFiles(const InputFiles&) = delete;
  InputFiles& operator=(const InputFiles&) = delete;
  ~InputFiles();

  // The next file's content, in `content` (whose memory is used again);
  // false when the file cannot be read (missing, no right to read it, or no
  // regular file: a FIFO, a device or a directory, which would block or
  // read for ever, is not read). Called once for every path, in order;
  // other failures of the reading are thrown here.
  bool Next(std::string& content);
  // Why the file Next gave last could not be read, when it exists: the
  // error's text, which names it ("x.mmf: not a regular file").
  const std::string& problem() const { return problem_; }
  // What DetectEncoding gives for the content Next gave last, when the
  // files are read with detection.
  TextEncoding encoding() const { return encoding_; }

  // Files read ahead of the one Next gave last: enough that a file read
  // slowly does not hold up the importer, which takes a small one every few
  // milliseconds. After a file larger than kSmallFileBytes only one more is
  // read ahead, so that large files are not held many at once.
  static constexpr std::size_t kFilesAhead = 3;
  static constexpr std::size_t kSmallFileBytes = 16u << 20;

 private:
  struct Ahead {
    std::string content;                           // the file's content, being read
    TextEncoding encoding = TextEncoding::kCp437;  // and its encoding
    std::string problem;                           // why it cannot be read
    std::future<bool> reading;                     // whether it could be read
  };
  void StartReading(std::size_t file);  // into ahead_[file % kFilesAhead]

  FileSystem& files_;
  std::vector<std::filesystem::path> paths_;
  std::size_t next_ = 0;     // the file Next gives next
  std::size_t started_ = 0;  // files whose reading has been started
  bool detect_encoding_ = false;
  Ahead ahead_[kFilesAhead];
  TextEncoding encoding_ = TextEncoding::kCp437;
  std::string problem_;
};

}  // namespace kobu

#endif  // KOBU_IMPORTER_INPUT_FILES_H_
