// The handlers of the simplest requests: help, the database list, the
// choice of a database (USE:) and the two limit notices.
#ifndef KOBU_PROCESSOR_BASIC_ANSWERS_H_
#define KOBU_PROCESSOR_BASIC_ANSWERS_H_

#include <string_view>

#include "processor/answer_context.h"

namespace kobu {

void SendHelp(AnswerContext& answer);
void SendDatabaseList(AnswerContext& answer);
// Writes no reply: selects the database the record names and shows its name.
void AnswerUse(AnswerContext& answer);
// Codes 8 (too many messages) and 9 (too many requests in one message).
void LimitNotice(AnswerContext& answer);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_BASIC_ANSWERS_H_
