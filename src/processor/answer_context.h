// What every answer handler works with: the run, the reply writer and the
// request being answered. The request processing fills it in for each
// record of the sorted work file and hands it to the handler of the
// record's code.
#ifndef KOBU_PROCESSOR_ANSWER_CONTEXT_H_
#define KOBU_PROCESSOR_ANSWER_CONTEXT_H_

#include <string>

#include "processor/reply_writer.h"
#include "processor/request_record.h"
#include "processor/run_state.h"
#include "processor/tokens.h"

namespace kobu {

// The request being answered.
struct CurrentRequest {
  RequestRecord record;   // commas and double quotes restored
  int code = 0;           // the record's code; 8 or 9 when a limit is exceeded
  int message_index = 1;  // `MessageIndex`
  int request_index = 1;  // `RequestIndex`

  // zone ":" net "/" node "." point, as the work file holds them.
  std::string AddressText() const;
};

// What a handler works with.
struct AnswerContext {
  RunState& run;
  ReplyWriter& writer;
  const CurrentRequest& request;

  // The reply-time token values for the database in use and this request.
  ReplyTimeValues ReplyValues() const;
  // The subject of an answer from the database in use: "db: ", its name,
  // ", " and the request's text.
  std::string DatabaseSubject() const;
};

}  // namespace kobu

#endif  // KOBU_PROCESSOR_ANSWER_CONTEXT_H_
