#include "processor/list_answers.h"

#include <string>

#include "common/index_files.h"
#include "common/text.h"
#include "host/files.h"
#include "host/paths.h"
#include "processor/database_cache.h"

namespace kobu {

namespace {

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

  writer.PageNumber = 1;
  writer.StartReply(subject_start + std::to_string(writer.PageNumber));
  if (kind.suppressed) {
    console.PrintLine(kListDeniedText);
    writer.WriteResponseText(run.language.Block(kind.refusal), answer.ReplyValues());
    writer.FinishReply(EmptyLineFirst::kNo);
    return;
  }
  console.PrintLine(kListGrantedText);
  const ResponseText& header = run.language.Block(kind.header);
  writer.WriteResponseText(header, answer.ReplyValues());

  const std::string* index = SelectedDatabaseFiles(run).IndexFile(kind.index_name);
  if (index == nullptr) {
    ReportMissingIndex(run, kind.index_name);
    writer.AppendText(std::string(kNeedMaintenanceReplyText) + std::string(kCrLf));
    writer.FinishReply(EmptyLineFirst::kNo);
    return;
  }
  writer.PageLineCount = static_cast<int>(header.lines.size());
  console.Print("-");
  for (std::string_view line : SplitLines(*index)) {
    ++writer.PageLineCount;
    writer.AppendText(std::string(line) + std::string(kCrLf));
    if (writer.PageLineCount > kPageLineLimit) {
      ++writer.PageNumber;
      writer.PageBreak(subject_start + std::to_string(writer.PageNumber));
      console.Print("-");
    }
  }
  writer.FinishReply(kind.after_list);
  console.PrintLine("");
}

}  // namespace

void ReportMissingIndex(RunState& run, std::string_view index_name) {
  const std::filesystem::path path = MapPath(run.selected.directory + std::string(index_name));
  if (ResolveExisting(path) && FileLength(run.host.files, path) == 0) DeleteIfExists(run.host.files, path);
  Console& console = run.host.console;
  console.PrintLine("");
  console.PrintLine(kNeedMaintenanceConsoleText);
  console.PrintLine("");
}

void SendTitleList(AnswerContext& answer) {
  SendIndexList(answer, {answer.run.selected.titles_suppressed, TextKey::kAllTitle,
                         TextKey::kNTitles, kTitleIndexReadName, EmptyLineFirst::kNo});
}

void SendCategoryList(AnswerContext& answer) {
  SendIndexList(answer, {answer.run.selected.categories_suppressed, TextKey::kAllCat,
                         TextKey::kNCat, kCategoryIndexReadName, EmptyLineFirst::kYes});
}

}  // namespace kobu
