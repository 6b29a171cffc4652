#include "processor/room_to_answer.h"

#include <optional>
#include <string>

#include "host/fatal_error.h"
#include "processor/message_file_name.h"

namespace kobu {

namespace {

// Some data, not only a name: a full disk accepts new names but no data.
constexpr std::size_t kProbeSize = 256;

void ProbeNewFile(FileSystem& files, const std::filesystem::path& path) {
  try {
    std::optional<File> probe = files.Open(path, OpenMode::kCreateOrTruncate);
    probe->WriteAt(0, std::string(kProbeSize, '\0'));
    probe->Close();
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

void CheckRoomToAnswer(FileSystem& files, const std::filesystem::path& netmail_directory,
                       const std::filesystem::path& working_directory, int highest_message_number,
                       Console& console) {
  if (highest_message_number >= kHighestMessageNumber) {
    console.PrintLine("");
    console.PrintLine(kRenumberText);
    throw FatalError(kErrorOverflow, "no message number left");
  }
  ProbeNewFile(files, netmail_directory / std::string(kRoomProbeName));
  ProbeNewFile(files, working_directory / std::string(kRoomProbeName));
}

}  // namespace kobu
