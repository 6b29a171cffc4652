// KOBUEIMP --export: every recipe of a Meal-Master database as Meal-Master
// text, in record order, each as GET: mails it (common/mealmaster_export.h:
// the export lines, the "Via: KOBU_E" line and "MMMMM", lines ending CR LF)
// without the reply around it, an empty line after each. Importing the text
// into an empty directory gives the same database files again, for every
// database the importer wrote.
#ifndef KOBU_IMPORTER_DATABASE_EXPORT_H_
#define KOBU_IMPORTER_DATABASE_EXPORT_H_

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/recipe.h"
#include "host/clock.h"
#include "host/file_system.h"

namespace kobu {

// The text of one recipe as the export writes it, dated `today`.
std::string ExportedRecipeText(const Recipe& recipe, const LocalDateTime& today);

// Hands the text of the database in `directory`, read through `files`, to `emit` in pieces of a
// few megabytes (the whole text of a large database is never held at once)
// and returns the number of recipes. A missing INDEX.MME holds no recipes;
// errors reading the files throw FatalError as the database reader does.
std::size_t ExportDatabase(FileSystem& files, const std::filesystem::path& directory,
                           const LocalDateTime& today,
                           const std::function<void(std::string_view)>& emit);

}  // namespace kobu

#endif  // KOBU_IMPORTER_DATABASE_EXPORT_H_
