#include "processor/activity_log.h"

#include "common/program_identity.h"
#include "common/text.h"
#include "host/fatal_error.h"
#include "host/paths.h"

namespace kobu {

ActivityLog::ActivityLog(FileSystem& files, const std::string& log_file, const LocalDateTime& now)
    : file_(std::move(*files.Open(files.NameForCreate(MapPath(log_file)), OpenMode::kAppend))),
      end_(file_.Size()) {
  Write("\r\n---------- " + DateText(now) + " " + std::string(kProgramName) + " " +
        std::string(kVersionText) + "\r\n");
}

std::string ActivityLog::RequestLine(std::string_view from_name, std::string_view address,
                                     std::string_view message_index, std::string_view request_index,
                                     std::string_view request_text) {
  // Names and requests come from outside: their control bytes as "?".
  std::string line = "R           ";
  AppendControlsShown(from_name, line);
  line += " of (";
  line += address;
  line += ") [";
  line += message_index;
  line += "/";
  line += request_index;
  line += "] requested: ";
  AppendControlsShown(request_text, line);
  return line;
}

void ActivityLog::WriteRequestLine(std::string_view from_name, std::string_view address,
                                   std::string_view message_index, std::string_view request_index,
                                   std::string_view request_text) {
  WriteLine(RequestLine(from_name, address, message_index, request_index, request_text));
}

void ActivityLog::WriteLine(std::string_view line) { Write(std::string(line) + "\r\n"); }

void ActivityLog::Write(std::string_view text) {
  // Appended with one write; when the disk fills up part-way, the part
  // written is cut off again, so the log never ends in half a line.
  try {
    file_.Append(text);
    end_ += text.size();
  } catch (const FatalError&) {
    try {
      file_.Truncate(end_);
    } catch (const FatalError&) {
      // The failure of the write is the one to report.
    }
    throw;
  }
}

}  // namespace kobu
