// The request work file "KOBU_E.SMA": the queue between the netmail scan and
// the processing loop, one RequestRecord line per request
// (processor/request_record.h). It lives in the working directory, is
// deleted at the start of every run, grows by one record per append during
// the scan, and is sorted once when the scan is over.
#ifndef KOBU_PROCESSOR_WORK_FILE_H_
#define KOBU_PROCESSOR_WORK_FILE_H_

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "host/console.h"
#include "host/file_system.h"
#include "processor/request_record.h"

namespace kobu {

inline constexpr std::string_view kWorkFileName = "KOBU_E.SMA";

// The end of a run whose scan queued no request.
inline constexpr std::string_view kNothingToAnswerText = "None to KOBUSERVE_Enhanced";
inline constexpr std::string_view kSortingText = "Sorting work file ...";

// The work file as the scan fills it: opened for appending (created when
// missing) at the first record and kept open, the records of each message
// written with one write, so every message's records are in the file before
// the next message is read. Nothing is made for a scan without records. A
// failed write throws FatalError (a full disk is 61).
class WorkFileWriter {
 public:
  WorkFileWriter(FileSystem& files, std::filesystem::path work_file)
      : files_(files), work_file_(std::move(work_file)) {}
  // Adds the records' lines; they are written in blocks, not one write per
  // message.
  void Append(std::span<const RequestRecord> records);
  // Writes what is left and closes the file; a failed close (a delayed write
  // error) throws.
  void Close();

 private:
  void Write();

  FileSystem& files_;
  std::filesystem::path work_file_;
  std::optional<File> file_;
  std::string pending_;  // lines not yet written
};

// `SortWorkFile`: when the work file is missing or empty, prints "",
// "None to KOBUSERVE_Enhanced", "", "" and returns false: the caller ends the
// run. Otherwise prints "", "Sorting work file ...", "", sorts the lines in
// ascending byte order of the whole line (the sorted file replaces the old
// one atomically), prints "" and returns true.
bool SortWorkFile(FileSystem& files, const std::filesystem::path& work_file, Console& console);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_WORK_FILE_H_
