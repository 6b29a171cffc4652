// The entries of a final title index (common/index_files.h) as the ALL:
// search reads them: one group of a search column per entry.
#ifndef KOBU_PROCESSOR_INDEX_ENTRIES_H_
#define KOBU_PROCESSOR_INDEX_ENTRIES_H_

#include <string_view>

#include "processor/search_column.h"

namespace kobu {

// The entries of a final title index: every line split at each ",", each
// part with blanks removed at both ends and folded to upper case, one group
// per entry, in file order. Empty parts are entries too (they count for the
// progress spinner) but a search never finds them. A part beginning with a
// double quote is plain text.
SearchColumn IndexEntries(std::string_view index_content);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_INDEX_ENTRIES_H_
