// A recipe longer than one database record (more lines than its 100 slots
// hold) is stored in records that follow each other: the first under the
// recipe's title, each further one under the title followed by " (2)",
// " (3)", ... (the title cut so that the mark fits its 60 characters), with
// the same categories and yield. The ingredient lines fill the records
// first, then the direction lines, in order. GET: of the title finds the
// first record and gives the records that continue it as one recipe.
#ifndef KOBU_COMMON_CONTINUED_RECIPE_H_
#define KOBU_COMMON_CONTINUED_RECIPE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/recipe.h"

namespace kobu {

// The title of record `part` (from 2) of a recipe titled `title`.
std::string ContinuedTitle(std::string_view title, std::size_t part);

// `recipe` in records that each fit the slots: itself alone when it fits.
// Its lines are moved into them.
std::vector<Recipe> SplitIntoRecords(Recipe recipe);

// Adds the lines of a record that continues `recipe` to it.
void AppendContinuation(Recipe& recipe, const Recipe& continuation);

}  // namespace kobu

#endif  // KOBU_COMMON_CONTINUED_RECIPE_H_
