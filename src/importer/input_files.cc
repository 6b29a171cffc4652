/*
 * Reads files in list order through a ring of slots, each filled by an asynchronous task. Next
 * waits for its file's slot, swaps the results out, then starts further readings.
 */
#include "importer/input_files.h"

#include <utility>

#include "host/fatal_error.h"
#include "host/files.h"

namespace kobu {

InputFiles::InputFiles(FileSystem& files, std::vector<std::filesystem::path> paths,
                       bool detect_encoding)
    : files_(files), paths_(std::move(paths)), detect_encoding_(detect_encoding) {}

InputFiles::~InputFiles() {
  for (Ahead& ahead : ahead_) {
    // Not valid when the slot was never started or get() already took its result; a running task
    // still writes to its slot.
    if (ahead.reading.valid()) ahead.reading.wait();
  }
}

void InputFiles::StartReading(std::size_t file) {
  Ahead& ahead = ahead_[file % kFilesAhead];
  ahead.reading = std::async(std::launch::async, [this, &ahead, path = paths_[file]] {
    bool present;
    ahead.problem.clear();
    try {
      present = ReadFileIfPresent(files_, path, ahead.content);
    } catch (const FatalError& error) {
      ahead.problem = error.what();  // no regular file, or no right to read it
      return false;
    }
    if (present && detect_encoding_) ahead.encoding = DetectEncoding(ahead.content);
    return present;
  });
}

bool InputFiles::Next(std::string& content) {
  if (started_ == next_) StartReading(started_++);
  Ahead& ahead = ahead_[next_ % kFilesAhead];
  const bool present = ahead.reading.get();
  // The slot must be emptied before the loop below refills it: after file 0, files 1 to 3 may
  // start, and 3 % 3 is slot 0 again.
  content.swap(ahead.content);
  encoding_ = ahead.encoding;
  problem_.swap(ahead.problem);
  ++next_;
  const std::size_t ahead_count = content.size() > kSmallFileBytes ? 1 : kFilesAhead;
  while (started_ < paths_.size() && started_ < next_ + ahead_count) StartReading(started_++);
  return present;
}

}  // namespace kobu
