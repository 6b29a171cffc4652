#include "processor/room_to_answer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/fatal_error.h"
#include "host/files.h"
#include "processor/program_texts.h"

namespace kobu {

namespace {

constexpr int kHighestMessageNumber = 32767;
// Some data, not only a name: a full disk accepts new names but no data.
constexpr std::size_t kProbeSize = 256;

void ProbeNewFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) ThrowFileError(errno, path.string());
  try {
    WriteToDescriptor(fd, std::string(kProbeSize, '\0'), path);
  } catch (const FatalError&) {
    ::close(fd);
    ::unlink(path.c_str());
    throw;
  }
  const bool closed = ::close(fd) == 0;
  const int saved = errno;
  ::unlink(path.c_str());
  if (!closed) ThrowFileError(saved, path.string());
}

}  // namespace

void CheckRoomToAnswer(const std::filesystem::path& netmail_directory,
                       const std::filesystem::path& working_directory,
                       int highest_message_number, Console& console) {
  if (highest_message_number >= kHighestMessageNumber) {
    console.PrintLine("");
    console.PrintLine(kRenumberText);
    throw FatalError(kErrorOverflow, "no message number left");
  }
  ProbeNewFile(netmail_directory / std::string(kReplyTemporaryName));
  ProbeNewFile(working_directory / std::string(kExportWorkFileName));
}

}  // namespace kobu
