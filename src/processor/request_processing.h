// `ProcessRequests`: the answering half of a run. Reads the sorted work file
// record by record, numbers each request within its message and each message
// within its requester's run of messages, turns requests beyond the limits
// into limit notices, logs and shows every request and hands it to the
// handler of its code.
#ifndef KOBU_PROCESSOR_REQUEST_PROCESSING_H_
#define KOBU_PROCESSOR_REQUEST_PROCESSING_H_

#include <string>

#include "processor/answer_journal.h"
#include "processor/received_marker.h"
#include "processor/run_state.h"

namespace kobu {

// What the answering works with beyond the run, and what it leaves.
struct AnsweringState {
  // Marks the messages whose records are all done, after each batch.
  ReceivedMarker* marker = nullptr;
  // Notes every reply; what earlier runs sent is not sent again.
  AnswerJournal* journal = nullptr;

  int set_aside = 0;    // messages set aside: a request of theirs failed
  int stop_signal = 0;  // the signal that stopped the answering, 0 when none
  int remaining = 0;    // requests left for the next run after a stop
};

// Shown, logged and appended to "KOBU_E.ERR" for a message set aside,
// followed by its file, requester, database and error.
inline constexpr std::string_view kSetAsideText = "Set aside, nothing more sent for ";
// Shown before the summary with the number of requests that a run which
// ended before it could mark them had answered: not sent again.
inline constexpr std::string_view kAnsweredBeforeText =
    "Answered by an earlier run that was cut off, not sent again: ";

// Answers every record of the sorted work file and prints the summary.
// `highest_message_number` and `extension` come from the netmail scan.
// The replies are made durable in batches, and then the complete messages
// marked. A request whose answer fails through its own fault or its
// database's (not a HostFailure) sets its message aside: the rest of its
// records are passed over, the message is marked like a complete one, and
// one line is shown, logged and appended to "KOBU_E.ERR". A stop signal
// ends the answering before the next record. Returns the number of
// requests answered.
int ProcessRequests(RunState& run, int highest_message_number, const std::string& extension,
                    AnsweringState* state = nullptr);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_REQUEST_PROCESSING_H_
