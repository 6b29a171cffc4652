#include "processor/title_search.h"

#include "common/index_files.h"
#include "common/text.h"
#include "host/files.h"
#include "host/paths.h"
#include "processor/database_cache.h"
#include "processor/list_answers.h"
#include "processor/program_texts.h"

namespace kobu {

namespace {

// The lines of the language text above a result list, as the page count
// takes them.
constexpr int kResultListFirstCount = 10;

}  // namespace

std::string ResultWorkFileText(const std::vector<std::string_view>& results) {
  std::size_t size = 0;
  for (std::string_view line : results) size += line.size() + kCrLf.size();
  std::string text;
  text.reserve(size);
  for (std::string_view line : results) {
    text.append(line);
    text.append(kCrLf);
  }
  return text;
}

void WriteResultList(ReplyWriter& writer, const std::vector<std::string_view>& results,
                     const std::function<std::string(int page)>& continuation_subject) {
  std::string list_line;  // `ListLine`
  writer.PageLineCount = kResultListFirstCount;
  for (std::string_view result : results) {
    std::string title(result);
    for (char& c : title) {
      if (c == ',') c = '~';
    }
    if (list_line.size() + title.size() < kListLineLimit) {
      list_line = list_line.empty() ? title : list_line + ", " + title;
      continue;
    }
    writer.AppendText(list_line + std::string(kCrLf));
    list_line = title;
    ++writer.PageLineCount;
    if (writer.PageLineCount > kPageLineLimit) {
      ++writer.PageNumber;
      writer.PageBreak(continuation_subject(writer.PageNumber));
    }
  }
  if (!list_line.empty()) writer.AppendText(list_line + std::string(kCrLf));
}

void SendTitleSearch(AnswerContext& answer) {
  RunState& run = answer.run;
  ReplyWriter& writer = answer.writer;
  Console& console = run.host.console;
  const std::string& request_text = answer.request.record.request_text;

  const SearchColumn* entries = SelectedDatabaseFiles(run).TitleEntries();
  if (entries == nullptr) {
    ReportMissingIndex(run, kTitleIndexReadName);
    return;
  }
  writer.PageNumber = 1;
  std::vector<std::string_view> results;
  entries->Search(FoldUpper(request_text), [&](std::size_t entry) {
    results.push_back(entries->text(entry));
    return true;
  });
  // One spinner call per entry, as a reading of the entries one by one makes.
  run.progress.Advance(console, entries->text_count());
  const std::filesystem::path work_file = MapPath(kExportWorkFileName);
  // Written over the last request's file rather than deleted and made anew:
  // the same content, without a new file for every request.
  WriteFile(run.host.files, work_file, ResultWorkFileText(results));
  run.progress.ClearProgress(console);
  console.PrintLine(kTitleSearchDoneText);

  const std::string subject = "db: " + CurrentDatabaseName(run) + ", " + request_text;
  writer.StartReply(subject);
  if (results.empty()) {
    writer.WriteResponseText(run.language.Block(TextKey::kFailed), answer.ReplyValues());
    writer.FinishReply(EmptyLineFirst::kYes);
    return;
  }
  writer.WriteResponseText(run.language.Block(TextKey::kFound), answer.ReplyValues());
  WriteResultList(writer, results,
                  [&](int page) { return subject + ", Page " + std::to_string(page); });
  writer.FinishReply(EmptyLineFirst::kYes);
}

}  // namespace kobu
