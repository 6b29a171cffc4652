#include "processor/recipe_export.h"

#include <optional>

#include "common/mealmaster_db.h"
#include "common/text.h"
#include "host/files.h"
#include "host/paths.h"
#include "processor/database_cache.h"
#include "processor/program_texts.h"
#include "processor/request_processing.h"

namespace kobu {

void SendRecipe(AnswerContext& answer) {
  RunState& run = answer.run;
  ReplyWriter& writer = answer.writer;
  Console& console = run.host.console;
  const std::string& request_text = answer.request.record.request_text;
  const std::string& from_name = answer.request.record.from_name;

  const RecipeColumns& recipes = SelectedDatabaseFiles(run).Recipes();
  const std::filesystem::path work_file = MapPath(kExportWorkFileName);
  std::optional<std::size_t> found;
  recipes.titles().Search(FoldUpper(TrimBlanks(request_text)), [&](std::size_t recipe) {
    found = recipe;
    return false;  // the first match in record order wins
  });
  // One spinner call per record read: up to the match, or all of them.
  run.progress.Advance(console, found ? *found + 1 : recipes.size());

  if (!found) {
    DeleteIfExists(work_file);
    console.PrintLine(std::string(kNotFoundConsoleText) + from_name);
    writer.StartReply(std::string(kCantFindSubject) + request_text);
    writer.WriteResponseText(run.language.Block(TextKey::kFailed), answer.ReplyValues());
    writer.FinishReply(EmptyLineFirst::kNo);
    return;
  }
  run.progress.ClearProgress(console);
  const Recipe recipe = ReadRecipe(MapPath(run.selected.directory), recipes.record_number(*found));
  const std::string export_text =
      ExportWorkFileText(ExportLines(recipe),
                         writer.gateway_mail() ? GatewayPrefix::kYes : GatewayPrefix::kNo,
                         run.host.clock.Now());
  // Written over the last request's file rather than deleted and made anew:
  // the same content, without a new file for every request.
  WriteFile(work_file, export_text);

  const std::string subject = "db: " + CurrentDatabaseName(run) + ", " + request_text;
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
