#include "processor/activity_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/fatal_error.h"
#include "host/files.h"
#include "host/paths.h"
#include "processor/program_texts.h"

namespace kobu {

ActivityLog::ActivityLog(const std::string& log_file, const LocalDateTime& now) {
  path_ = ResolveForCreate(MapPath(log_file)).string();
  fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) ThrowFileError(errno, path_);
  Write("\r\n---------- " + DateText(now) + " " + std::string(kProgramName) + " " +
        std::string(kVersionText) + "\r\n");
}

ActivityLog::~ActivityLog() {
  if (fd_ >= 0) ::close(fd_);
}

void ActivityLog::WriteRequestLine(std::string_view from_name, std::string_view address,
                                   std::string_view message_index,
                                   std::string_view request_index,
                                   std::string_view request_text) {
  std::string line = "R           ";
  line += from_name;
  line += " of (";
  line += address;
  line += ") [";
  line += message_index;
  line += "/";
  line += request_index;
  line += "] requested: ";
  line += request_text;
  line += "\r\n";
  Write(line);
}

void ActivityLog::Write(std::string_view text) {
  // Appended with one write; when the disk fills up part-way, the part
  // written is cut off again, so the log never ends in half a line.
  struct stat before;
  if (::fstat(fd_, &before) != 0) ThrowFileError(errno, path_);
  try {
    WriteToDescriptor(fd_, text, path_);
  } catch (const FatalError&) {
    if (::ftruncate(fd_, before.st_size) != 0) {
      // The failure of the write is the one to report.
    }
    throw;
  }
}

}  // namespace kobu
