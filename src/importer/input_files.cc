#include "importer/input_files.h"

#include <utility>

#include "host/fatal_error.h"
#include "host/files.h"

namespace kobu {

InputFiles::InputFiles(FileSystem& files, std::vector<std::filesystem::path> paths,
                       bool detect_encoding)
    : files_(files), paths_(std::move(paths)), detect_encoding_(detect_encoding) {}

InputFiles::~InputFiles() {
  if (reading_.valid()) reading_.wait();
}

void InputFiles::StartReading() {
  reading_ = std::async(std::launch::async, [this, path = paths_[next_]] {
    bool present;
    try {
      present = ReadFileIfPresent(files_, path, ahead_);
    } catch (const FatalError&) {
      return false;  // a directory, or no right to read it
    }
    if (present && detect_encoding_) ahead_encoding_ = DetectEncoding(ahead_);
    return present;
  });
}

bool InputFiles::Next(std::string& content) {
  if (!reading_.valid()) StartReading();
  const bool present = reading_.get();
  content.swap(ahead_);
  encoding_ = ahead_encoding_;
  if (++next_ < paths_.size()) StartReading();
  return present;
}

}  // namespace kobu
