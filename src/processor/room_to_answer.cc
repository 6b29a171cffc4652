#include "processor/room_to_answer.h"

#include <optional>
#include <string>

#include "host/fatal_error.h"
#include "host/files.h"
#include "host/paths.h"
#include "processor/message_file_name.h"

namespace kobu {

namespace {

// Some data, not only a name: a full disk accepts new names but no data.
constexpr std::size_t kProbeSize = 256;

void ProbeNewFile(FileSystem& files, const std::filesystem::path& path) {
  // A new file, never one through a link planted under its name.
  File probe = CreateTemporary(files, path);
  try {
    probe.WriteAt(0, std::string(kProbeSize, '\0'));
    probe.Close();
  } catch (const FatalError&) {
    try {
      files.Unlink(path);
    } catch (const FatalError&) {
      // The first failure is the one to report.
    }
    throw;
  }
  files.Unlink(path);
}

}  // namespace

void CheckRoomToAnswer(FileSystem& files, const AnswerDirectories& directories,
                       int highest_message_number, Console& console) {
  if (highest_message_number >= kHighestMessageNumber) {
    console.PrintLine("");
    console.PrintLine(kRenumberText);
    throw FatalError(kErrorOverflow, "no message number left");
  }
  ProbeNewFile(files, directories.netmail / std::string(kRoomProbeName));
  ProbeNewFile(files, directories.working / std::string(kRoomProbeName));
  // The log's directory may be the working directory: one probe there.
  if (!SameFile(directories.log, directories.working)) {
    ProbeNewFile(files, directories.log / std::string(kRoomProbeName));
  }
}

}  // namespace kobu
