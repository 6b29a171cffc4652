/*
 * Answers a title search by collecting the matching index entries, recording them in the work file
 * and then writing a reply. A missing index ends it before the work file or the reply is touched.
 */
#include "processor/title_search.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/index_files.h"
#include "processor/database_files.h"
#include "processor/result_list.h"
#include "processor/run_state.h"

namespace kobu {

void SendTitleSearch(AnswerContext& answer) {
  RunState& run = answer.run;
  ReplyWriter& writer = answer.writer;
  Console& console = run.host.console;
  const std::string& request_text = answer.request.record.request_text;

  DatabaseFiles& files = SelectedDatabaseFiles(run);
  const SearchColumn* entries = files.TitleEntries();
  if (entries == nullptr) {
    ReportMissingIndex(run, kTitleIndexReadName);
    return;
  }
  // These are views, not copies: the text they point to must stay alive until WriteResultList has
  // run.
  std::vector<std::string_view> results;
  for (std::size_t entry :
       files.TitleEntriesContaining(SearchKey(SearchKind::kTitleEntry, request_text))) {
    results.push_back(entries->text(entry));
  }
  // One spinner call per entry, as a reading of the entries one by one makes.
  run.progress.Advance(console, entries->text_count());
  // Written before the test for an empty result, so a search without hits goes through the work
  // file too.
  run.export_work_file.Write(ResultWorkFileText(results));
  run.progress.ClearProgress(console);
  console.PrintLine(kTitleSearchDoneText);

  const std::string subject = answer.DatabaseSubject();
  writer.StartReply(subject);
  if (results.empty()) {
    writer.WriteResponseText(run.language.Block(TextKey::kFailed), answer.ReplyValues());
    writer.FinishReply(EmptyLineFirst::kYes);
    return;
  }
  writer.WriteResponseText(run.language.Block(TextKey::kFound), answer.ReplyValues());
  // The list is built from the views in memory, not read back from the work file; the callback
  // gives a page its own subject, such as the base subject followed by ", Page 2".
  WriteResultList(writer, results,
                  [&](int page) { return subject + ", Page " + std::to_string(page); });
  writer.FinishReply(EmptyLineFirst::kYes);
}

}  // namespace kobu
