/*
 * Turns request texts into search keys, so that requests differing only in case share one.
 */
#include "processor/search_plan.h"

#include "common/text.h"

namespace kobu {

std::string SearchKey(SearchKind kind, std::string_view request_text) {
  return FoldUpper(kind == SearchKind::kTitleEntry ? request_text : TrimBlanks(request_text));
}

}  // namespace kobu
