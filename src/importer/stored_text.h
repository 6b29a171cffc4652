// What the importer stores of the text it reads: no control byte but TAB.
// A recipe file or a web page may hold any byte, and a stored byte 1 or ESC
// would reach the replies that quote the recipe (a planted kludge line, an
// escape sequence for the user's reader). The paragraph mark 0x14 of
// Meal-Master text is read as a paragraph break before this; every other
// control byte (IsControlByte, also CR and LF, which no field holds) is
// stored as a blank and counted on the importer's summary line.
#ifndef KOBU_IMPORTER_STORED_TEXT_H_
#define KOBU_IMPORTER_STORED_TEXT_H_

#include <cstddef>
#include <string>

#include "common/recipe.h"
#include "common/text.h"

namespace kobu {

// True for a byte the importer stores as a blank: a control byte but TAB.
constexpr bool IsStoredAsBlank(char c) { return c != '\t' && IsControlByte(c); }

// Makes every control byte of `text` but TAB a blank; returns how many.
std::size_t BlankControlBytes(std::string& text);

// The same over every text of `recipe`: title, categories, yield unit,
// ingredient units and texts, directions.
std::size_t BlankControlBytes(Recipe& recipe);

}  // namespace kobu

#endif  // KOBU_IMPORTER_STORED_TEXT_H_
