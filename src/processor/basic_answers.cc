/*
 * Answers requests from the configuration and the language texts alone. SendHelp, SendDatabaseList
 * and LimitNotice each start a reply with a subject, write one text block with the current token
 * values and finish it. AnswerUse sends no reply: it replaces run.selected, whose counts later
 * replies take their token values from.
 */
#include "processor/basic_answers.h"

#include "common/config.h"
#include "common/text.h"

namespace kobu {

void SendHelp(AnswerContext& answer) {
  const std::string& text = answer.request.record.request_text;
  // The text for a message without a valid instruction serves as the subject itself; any other
  // request gets the robot's name and " - HELP!".
  answer.writer.StartReply(
      text == kNoValidInstructionText ? text : answer.run.language.robot_user_name + " - HELP!");
  answer.writer.WriteResponseText(answer.run.language.Block(TextKey::kHelpResp),
                                  answer.ReplyValues());
  answer.writer.FinishReply(EmptyLineFirst::kNo);
}

void SendDatabaseList(AnswerContext& answer) {
  answer.writer.StartReply(answer.request.record.request_text);
  answer.writer.WriteResponseText(answer.run.language.Block(TextKey::kDbLResp),
                                  answer.ReplyValues());
  answer.writer.FinishReply(EmptyLineFirst::kNo);
}

void AnswerUse(AnswerContext& answer) {
  RunState& run = answer.run;
  const int row = ConfigNumber(run.current_database);
  // Rows count from 1, so row 3 prints databases[2]. A row out of range prints nothing but still
  // goes to SelectDatabase.
  if (row >= 1 && row <= static_cast<int>(run.config.databases.size())) {
    run.host.console.PrintLine(run.config.databases[static_cast<std::size_t>(row - 1)].name);
  }
  run.selected = SelectDatabase(run.host.files, run.config, row, run.switches);
}

void LimitNotice(AnswerContext& answer) {
  const CurrentRequest& request = answer.request;
  // Any other code is treated as the request limit.
  const bool too_many_messages = request.code == kTooManyMessagesCode;
  const std::string subject = too_many_messages
                                  ? "[msg:" + TwoDigitText(request.message_index) + "] "
                                  : "[req:" + TwoDigitText(request.request_index) + "] ";
  answer.writer.StartReply(subject + request.record.request_text);
  answer.writer.WriteResponseText(
      answer.run.language.Block(too_many_messages ? TextKey::kMsgLimit : TextKey::kReqLimit),
      answer.ReplyValues());
  answer.writer.FinishReply(EmptyLineFirst::kYes);
  answer.run.host.console.PrintLine("");
}

}  // namespace kobu
