/*
 * Answers a request for all titles or all categories from an index of the selected database. Both
 * entry points describe their list in a ListKind and share SendIndexList, which starts one reply
 * and finishes it on each path: refusal, missing index or paged list.
 */
#include "processor/list_answers.h"

#include <string>

#include "common/index_files.h"
#include "common/text.h"
#include "processor/result_list.h"
#include "processor/run_state.h"

namespace kobu {

namespace {

// Filled by position: `header` and `refusal` share a type, so swapping them would still compile.
struct ListKind {
  bool suppressed;
  TextKey header;
  TextKey refusal;
  std::string_view index_name;
  EmptyLineFirst after_list;
};

void SendIndexList(AnswerContext& answer, const ListKind& kind) {
  RunState& run = answer.run;
  ReplyWriter& writer = answer.writer;
  Console& console = run.host.console;
  const std::string subject_start =
      answer.request.record.request_text + ", database: " + CurrentDatabaseName(run) + ", Page ";

  writer.StartReply(subject_start + "1");
  if (kind.suppressed) {
    console.PrintLine(kListDeniedText);
    writer.WriteResponseText(run.language.Block(kind.refusal), answer.ReplyValues());
    writer.FinishReply(EmptyLineFirst::kNo);
    return;
  }
  console.PrintLine(kListGrantedText);
  const ResponseText& header = run.language.Block(kind.header);
  writer.WriteResponseText(header, answer.ReplyValues());

  // Looked up after the header text is written, so the notice for a missing index follows that
  // header under the "Page 1" subject.
  const std::string* index = SelectedDatabaseFiles(run).IndexFile(kind.index_name);
  if (index == nullptr) {
    ReportMissingIndex(run, kind.index_name);
    writer.AppendText(std::string(kNeedMaintenanceReplyText) + std::string(kCrLf));
    writer.FinishReply(EmptyLineFirst::kNo);
    return;
  }
  // Paging starts after the header and is told its line count. The callback builds later subjects:
  // page 2 ends in ", Page 2".
  writer.StartPages(static_cast<int>(header.lines.size()), kPageLineLimit,
                    [&](int page) { return subject_start + std::to_string(page); });
  console.Print("-");
  for (std::string_view line : SplitLines(*index)) {
    if (writer.AppendListLine(line)) console.Print("-");
  }
  writer.FinishReply(kind.after_list);
  console.PrintLine("");
}

}  // namespace

void SendTitleList(AnswerContext& answer) {
  SendIndexList(answer, {answer.run.selected.titles_suppressed, TextKey::kAllTitle,
                         TextKey::kNTitles, kTitleIndexReadName, EmptyLineFirst::kNo});
}

void SendCategoryList(AnswerContext& answer) {
  SendIndexList(answer, {answer.run.selected.categories_suppressed, TextKey::kAllCat,
                         TextKey::kNCat, kCategoryIndexReadName, EmptyLineFirst::kYes});
}

}  // namespace kobu
