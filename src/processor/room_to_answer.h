// The checks a run makes before it answers, and so before it marks any
// message received: that it can finish. A run that could not write its
// replies or work files, or had no message number left for them, would fail
// at the first reply on every run.
#ifndef KOBU_PROCESSOR_ROOM_TO_ANSWER_H_
#define KOBU_PROCESSOR_ROOM_TO_ANSWER_H_

#include <filesystem>
#include <string_view>

#include "host/console.h"
#include "host/file_system.h"

namespace kobu {

// The probe file, in the netmail directory and in the working directory;
// start-up deletes one left by a run killed while it checked.
inline constexpr std::string_view kRoomProbeName = "KOBU_E.$$P";

// Shown before the error 6 of a netmail area whose highest message number
// leaves no number for a reply.
inline constexpr std::string_view kRenumberText =
    "No message number is left above the highest one (32767): the netmail area must be "
    "renumbered before requests can be answered.";

// The directories a run writes into while it answers.
struct AnswerDirectories {
  std::filesystem::path netmail;  // the replies
  std::filesystem::path working;  // the work files and the journal
  std::filesystem::path log;      // the activity log
};

// Ends the run through the handler unless it can answer: with error 6 (and
// the renumber line on the console) when `highest_message_number` is 32767
// or more; with the error number of the failure when one of the directories
// does not accept a new file. The check creates a probe "KOBU_E.$$P" in
// each, writes a few bytes to it and removes it again.
void CheckRoomToAnswer(FileSystem& files, const AnswerDirectories& directories,
                       int highest_message_number, Console& console);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_ROOM_TO_ANSWER_H_
