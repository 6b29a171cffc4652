// `ProcessRequests`: the answering half of a run. Reads the sorted work file
// record by record, numbers each request within its message and each message
// within its requester's run of messages, turns requests beyond the limits
// into limit notices, logs and shows every request and hands it to the
// handler of its code.
#ifndef KOBU_PROCESSOR_REQUEST_PROCESSING_H_
#define KOBU_PROCESSOR_REQUEST_PROCESSING_H_

#include <string>

#include "processor/received_marker.h"
#include "processor/run_state.h"

namespace kobu {

// Answers every record of the sorted work file and prints the summary.
// `highest_message_number` and `extension` come from the netmail scan.
// The replies are made durable in batches; after each batch `marker` (when
// given) marks the messages whose records are all done. Returns the number
// of requests answered.
int ProcessRequests(RunState& run, int highest_message_number, const std::string& extension,
                    ReceivedMarker* marker = nullptr);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_REQUEST_PROCESSING_H_
