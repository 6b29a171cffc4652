/*
 * Turns one category request into a search, a work file and a reply. The selected database gives
 * record numbers, the recipe columns turn these into titles, and the same title list feeds both
 * the work file and the reply, so the two agree.
 */
#include "processor/category_search.h"

#include <string>
#include <vector>

#include "processor/database_files.h"
#include "processor/result_list.h"
#include "processor/run_state.h"

namespace kobu {

void SendCategorySearch(AnswerContext& answer) {
  RunState& run = answer.run;
  ReplyWriter& writer = answer.writer;
  Console& console = run.host.console;
  const std::string& request_text = answer.request.record.request_text;

  DatabaseFiles& files = SelectedDatabaseFiles(run);
  const RecipeColumns& recipes = files.Recipes();
  // Views, not copies: the title text they point to must stay in place until WriteResultList has
  // run.
  std::vector<std::string_view> results;
  for (std::size_t recipe :
       files.RecipesInCategory(SearchKey(SearchKind::kCategory, request_text))) {
    results.push_back(recipes.titles().text(recipe));
  }
  // One spinner call per recipe record read; the spinner is left standing.
  run.progress.Advance(console, recipes.size());
  // Written before the branch on an empty result, so a search that finds nothing writes the work
  // file too.
  run.export_work_file.Write(ResultWorkFileText(results));

  const std::string subject = answer.DatabaseSubject();
  const std::string& from_name = answer.request.record.from_name;
  if (results.empty()) {
    console.PrintLine(std::string(kNotFoundConsoleText) + from_name);
    writer.StartReply(subject);
    writer.WriteResponseText(run.language.Block(TextKey::kFailed), answer.ReplyValues());
    writer.FinishReply(EmptyLineFirst::kNo);
    return;
  }
  console.PrintLine(std::string(kFoundConsoleText) + from_name);
  writer.StartReply(subject);
  writer.WriteResponseText(run.language.Block(TextKey::kFound), answer.ReplyValues());
  WriteResultList(writer, results,
                  [&](int page) { return request_text + ", Page " + std::to_string(page); });
  writer.FinishReply(EmptyLineFirst::kYes);
}

}  // namespace kobu
