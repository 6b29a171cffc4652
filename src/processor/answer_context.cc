/*
 * Builds the texts and token values that answers share, read from the run and the current request
 * at each call, so a database selected in between counts.
 */
#include "processor/answer_context.h"

namespace kobu {

std::string CurrentRequest::AddressText() const {
  return record.zone_text + ":" + record.net_text + "/" + record.node_text + "." +
         record.point_text;
}

ReplyTimeValues AnswerContext::ReplyValues() const {
  return {&run.db_list_table, run.selected.title_count, run.selected.category_count,
          request.record.request_text};
}

std::string AnswerContext::DatabaseSubject() const {
  return "db: " + CurrentDatabaseName(run) + ", " + request.record.request_text;
}

}  // namespace kobu
