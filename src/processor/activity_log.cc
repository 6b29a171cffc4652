#include "processor/activity_log.h"

#include <fcntl.h>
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

void ActivityLog::Write(std::string_view text) { WriteToDescriptor(fd_, text, path_); }

}  // namespace kobu
