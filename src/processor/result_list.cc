/*
 * Packs search results into list lines for a reply, which the writer pages once `StartPages` has
 * set the limits, joins results into work file text, and reports an unusable index.
 */
#include "processor/result_list.h"

#include <filesystem>

#include "common/text.h"
#include "host/files.h"
#include "host/paths.h"

namespace kobu {

void WriteResultList(ReplyWriter& writer, const std::vector<std::string_view>& results,
                     ReplyWriter::PageSubject continuation_subject) {
  std::string list_line;  // `ListLine`
  writer.StartPages(kResultListFirstCount, kPageLineLimit, std::move(continuation_subject));
  for (std::string_view result : results) {
    std::string title(result);
    for (char& c : title) {
      if (c == ',') c = '~';
    }
    // The separator is not counted: 40 characters and a title of 29 make 69, which passes and
    // gives a line of 71.
    if (list_line.size() + title.size() < kListLineLimit) {
      list_line = list_line.empty() ? title : list_line + ", " + title;
      continue;
    }
    writer.AppendListLine(list_line);
    list_line = title;
  }
  if (!list_line.empty()) writer.AppendLastListLine(list_line);
}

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

void ReportMissingIndex(RunState& run, std::string_view index_name) {
  const std::filesystem::path path = MapPath(run.selected.directory + std::string(index_name));
  // Existence is tested first, so the length is asked only of a file that was found; one with
  // content is kept.
  if (run.host.files.FindExisting(path) && FileLength(run.host.files, path) == 0)
    DeleteIfExists(run.host.files, path);
  Console& console = run.host.console;
  console.PrintLine("");
  console.PrintLine(kNeedMaintenanceConsoleText);
  console.PrintLine("");
}

}  // namespace kobu
