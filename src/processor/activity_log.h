// The activity log: for every run that has requests to answer, a header with
// the date and one line per request handled. Only ever appended to.
#ifndef KOBU_PROCESSOR_ACTIVITY_LOG_H_
#define KOBU_PROCESSOR_ACTIVITY_LOG_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "host/clock.h"
#include "host/file.h"
#include "host/file_system.h"

namespace kobu {

class ActivityLog {
 public:
  // Opens the log (a configured name) for appending, creating it when
  // missing, and writes the run header: an empty line and
  // "---------- mm-dd-yyyy KOBU_E 1.00".
  ActivityLog(FileSystem& files, const std::string& log_file, const LocalDateTime& now);
  ActivityLog(const ActivityLog&) = delete;
  ActivityLog& operator=(const ActivityLog&) = delete;

  // "R" and eleven blanks, the requester, the reply address, the message and
  // request index texts and the request text, the control bytes of the
  // requester and the request text written as "?". Each line is in the file
  // before the request is answered, whole or not at all: a write that fails
  // part-way (a full disk) leaves the log as it was and throws.
  void WriteRequestLine(std::string_view from_name, std::string_view address,
                        std::string_view message_index, std::string_view request_index,
                        std::string_view request_text);
  // That line without its CR LF, to be written with WriteLine.
  static std::string RequestLine(std::string_view from_name, std::string_view address,
                                 std::string_view message_index, std::string_view request_index,
                                 std::string_view request_text);
  // Any other line of the run (a message set aside), with CR LF, whole or
  // not at all.
  void WriteLine(std::string_view line);

 private:
  void Write(std::string_view text);

  File file_;
  // Where the log ends after this run's last line, so that a line cut off
  // by a full disk is cut back without asking the file's size for every
  // line. The run is the log's only writer while it answers: the run lock
  // keeps a second run out, and the databases' shared locks keep KOBUEMNT
  // from its log lines, which it writes holding them exclusively.
  std::uint64_t end_ = 0;
};

}  // namespace kobu

#endif  // KOBU_PROCESSOR_ACTIVITY_LOG_H_
