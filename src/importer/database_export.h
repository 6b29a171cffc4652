// KOBUEIMP --export: every recipe of a Meal-Master database as Meal-Master
// text, in record order, each as GET: mails it (common/mealmaster_export.h:
// the export lines, the "Via: KOBU_E" line and "MMMMM", lines ending CR LF)
// without the reply around it, an empty line after each; only a quantity
// that GET:'s quantity text cannot spell is written in its exact text
// (ExactQuantityText). Importing the text into an empty directory gives the
// same database files again, byte for byte, for every database the importer
// wrote.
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

// A text of `quantity` (a single-precision value) that the reader of our
// export (importer/mealmaster_text.h, ParseQuantity) reads back as exactly
// that value: GET:'s `QuantityText` when it fits the 7 characters and reads
// back so ("1 1/2", "  1/4", "2"), else the value as a whole number or with
// as few decimals as read back exactly (".5625", "14.54"), never exactly
// three of them (three decimals read as a fraction GET: has no name for:
// ".3330" rather than ".333"). A negative value is written as its floor and
// the decimals that add to it, as the reader takes them ("-2.5" is -1.5).
// The text has no blank in it unless it is GET:'s own.
std::string ExactQuantityText(double quantity);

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
