// The netmail scan: the intake phase of a run. It lists the netmail
// directory, walks the stored messages in ascending message number, takes
// every new message addressed to the robot at this system's net and node
// and appends the requests found in it to the work file.
//
// Message numbers come from a listing of the directory made in-process: a
// file counts when its name is a message number followed by ".MSG" in any
// letter case (see message_file_name.h). Each message is then opened under
// the exact name listed, once.
#ifndef KOBU_PROCESSOR_NETMAIL_SCAN_H_
#define KOBU_PROCESSOR_NETMAIL_SCAN_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "processor/received_marker.h"
#include "processor/run_state.h"

namespace kobu {

// The robot's built-in name: a message whose `ToName` contains it is
// addressed to the robot whatever the language file names it.
inline constexpr std::string_view kBuiltInRobotName = "KOBUSERVE";
inline constexpr std::string_view kNoMessagesText = "No Messages to scan.";
// The lines printed after the count line for messages that were left out.
inline constexpr std::string_view kShortFileNotice =
    "Skipped, shorter than a message header (left untouched): ";
inline constexpr std::string_view kAddressOutOfRangeNotice =
    "Not answered, reply address out of range: ";
// A name of digits and ".MSG" that is no message number (0, 007, 40000), or
// the number of another message file in other letter case (5.msg beside
// 5.MSG): such a file is never taken.
inline constexpr std::string_view kUnusableNameNotice =
    "Skipped, not a usable message number (left untouched): ";
// A FIFO, a directory, a symbolic link or any other file that is not a
// regular one; and a message file that may not be written, so that it could
// not be marked received.
inline constexpr std::string_view kNotRegularFileNotice =
    "Skipped, not a regular file (left untouched): ";
inline constexpr std::string_view kNotWritableNotice =
    "Skipped, cannot be written (left untouched): ";
// A message file with a second name (a hard link): marking it would change
// a file that lives elsewhere too.
inline constexpr std::string_view kMoreThanOneLinkNotice =
    "Skipped, a file with more than one link (left untouched): ";

struct ScanResult {
  int highest_message_number = 0;  // `HighestMessageNumber`; 0 when none was listed
  int request_total = 0;           // `RequestTotal`: records appended by this scan
  bool no_messages = false;        // "No Messages to scan." was printed: the run ends
  // ".MSG" or ".msg": the letter case of the extension of the
  // highest-numbered listed file (".msg" when it is all lower case).
  std::string message_extension = ".MSG";
  std::vector<std::string> short_files;                 // names skipped as no stored message
  std::vector<std::string> address_out_of_range_files;  // taken, but not answered
  std::vector<std::string> unusable_names;              // never taken; see kUnusableNameNotice
  std::vector<std::string> not_regular_files;           // passed over, left untouched
  std::vector<std::string> not_writable_files;          // passed over, left untouched
  std::vector<std::string> linked_files;                // passed over, left untouched
  // Every message taken, in ascending number; none is marked received yet.
  std::vector<TakenMessage> taken;
};

// `ScanNetmail`. Console output: at row 23, 55 blanks, then `RobotUserName`
// + " ... Checking " + `NetMailArea` + "*.MSG" padded to 17 characters; when
// no message file is listed, "" and "No Messages to scan." (the caller ends
// the run); otherwise "", "Found" + the highest message number + "Messages,
// and " without a line end, one "." and one beep per message taken, then the
// request total + "requests" with a line end, and after that one line for
// each file whose name is no usable message number (also after "No Messages
// to scan."), each file that is not a regular one (a FIFO, a directory, a
// symbolic link) or has more than one link, each new message to the robot
// that cannot be written (it could not be marked), each file skipped as too
// short and each message whose reply address is out of range; all of these
// are left untouched. Messages not addressed to the robot are left
// untouched; messages already received are skipped silently. No file is
// written but the work file: the messages taken are marked received later
// (processor/received_marker.h). A netmail directory that does not exist or
// cannot be listed ends the run with error 76 naming it as configured
// (FatalError::path).
//
// From the run it takes the configuration (own address, netmail area and
// database names), `RobotUserName`, the command words and `OwnAddressText`.
// The records go to `work_file` ("KOBU_E.SMA").
ScanResult ScanNetmail(RunState& run, const std::filesystem::path& work_file);

// The configured netmail directory as it is found, else error 76 naming it
// as configured (FatalError::path): a mistyped or missing directory must not
// look like an empty one run after run.
std::filesystem::path FindNetmailDirectory(FileSystem& files, const std::string& netmail_area);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_NETMAIL_SCAN_H_
