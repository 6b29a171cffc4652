// The importer's input files, read one after the other: the next one is read
// on a thread of its own while the caller works on the current one, so that
// reading a file and importing the one before it overlap.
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
  // false when the file cannot be read (missing, a directory, no right to
  // read it). Called once for every path, in order; other failures of the
  // reading are thrown here.
  bool Next(std::string& content);
  // What DetectEncoding gives for the content Next gave last, when the
  // files are read with detection.
  TextEncoding encoding() const { return encoding_; }

 private:
  void StartReading();  // the file at next_, into ahead_

  FileSystem& files_;
  std::vector<std::filesystem::path> paths_;
  std::size_t next_ = 0;
  bool detect_encoding_ = false;
  std::string ahead_;                                   // the next file's content, being read
  TextEncoding ahead_encoding_ = TextEncoding::kCp437;  // and its encoding
  TextEncoding encoding_ = TextEncoding::kCp437;
  std::future<bool> reading_;  // whether it could be read
};

}  // namespace kobu

#endif  // KOBU_IMPORTER_INPUT_FILES_H_
