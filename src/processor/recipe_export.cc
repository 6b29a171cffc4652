#include "processor/recipe_export.h"

#include <optional>

#include "common/continued_recipe.h"
#include "common/mealmaster_export.h"
#include "common/text.h"
#include "processor/answer_context.h"
#include "processor/database_files.h"
#include "processor/result_list.h"
#include "processor/run_state.h"

namespace kobu {

void SendRecipe(AnswerContext& answer) {
  RunState& run = answer.run;
  ReplyWriter& writer = answer.writer;
  Console& console = run.host.console;
  const std::string& request_text = answer.request.record.request_text;
  const std::string& from_name = answer.request.record.from_name;

  DatabaseFiles& files = SelectedDatabaseFiles(run);
  const RecipeColumns& recipes = files.Recipes();
  const std::string wanted = SearchKey(SearchKind::kTitle, request_text);
  const TitleMatch match = files.FindRecipeTitle(wanted);
  const std::optional<std::size_t> found = match.found();
  // One spinner call per record read: up to the equal title, or all of them
  // when none is equal (an empty wanted text stops at the first title).
  const bool stops_at_found = match.first_equal || (wanted.empty() && found);
  run.progress.Advance(console, stops_at_found ? *found + 1 : recipes.size());

  const auto send_not_found = [&] {
    run.export_work_file.Delete();
    console.PrintLine(std::string(kNotFoundConsoleText) + from_name);
    writer.StartReply(std::string(kCantFindSubject) + request_text);
    writer.WriteResponseText(run.language.Block(TextKey::kFailed), answer.ReplyValues());
    writer.FinishReply(EmptyLineFirst::kNo);
  };
  if (!found) return send_not_found();
  run.progress.ClearProgress(console);
  // A recipe whose lines lie past the end of their files (a damaged
  // database) is never mailed without them: it is not found.
  std::optional<Recipe> recipe = files.ReadRecipe(recipes.record_number(*found));
  if (!recipe) return send_not_found();
  // A recipe longer than one record goes on in the records after it.
  for (std::size_t next = *found + 1, part = 2; next < recipes.size(); ++next, ++part) {
    const SearchColumn& titles = recipes.titles();
    if (titles.text(titles.first_text(next)) !=
        FoldUpper(TrimBlanks(ContinuedTitle(recipe->title, part)))) {
      break;
    }
    const std::optional<Recipe> continuation = files.ReadRecipe(recipes.record_number(next));
    if (!continuation) return send_not_found();
    AppendContinuation(*recipe, *continuation);
  }
  const std::string export_text = ExportWorkFileText(
      ExportLines(*recipe), writer.gateway_mail() ? GatewayPrefix::kYes : GatewayPrefix::kNo,
      run.host.clock.Now());
  run.export_work_file.Write(export_text);

  const std::string subject = answer.DatabaseSubject();
  console.PrintLine(std::string(kFoundConsoleText) + from_name);
  writer.StartReply(subject);
  if (writer.gateway_mail()) {
    writer.AppendText(std::string(kGatewaySpacingNote) + "\r\n\r\n");
  }
  writer.WriteResponseText(run.language.Block(TextKey::kFound), answer.ReplyValues());
  writer.AppendText(export_text);
  writer.FinishReply(EmptyLineFirst::kYes);
}

}  // namespace kobu
