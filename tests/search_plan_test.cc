// The one text a request's search looks for, which the plan of a run and
// the answer of the request both take.
#include "processor/search_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace kobu {
namespace {

TEST(SearchKeyTest, FoldedAndForGetAndCatTrimmed) {
  const struct {
    SearchKind kind;
    const char* request_text;
    const char* key;
  } kCases[] = {
      {SearchKind::kTitle, "  Pea Soup ", "PEA SOUP"},
      {SearchKind::kCategory, " soups  ", "SOUPS"},
      // ALL: looks for the text as written, blanks and all.
      {SearchKind::kTitleEntry, " pea soup ", " PEA SOUP "},
      {SearchKind::kTitle, "", ""},
      {SearchKind::kCategory, "   ", ""},
      {SearchKind::kTitleEntry, "   ", "   "},
      // Letters a to z only: other bytes stay as they are.
      {SearchKind::kTitle,
       "cr\x82"
       "me br\x81"
       "l\x82"
       "e",
       "CR\x82"
       "ME BR\x81"
       "L\x82"
       "E"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(SearchKey(c.kind, c.request_text), c.key) << c.request_text;
  }
}

}  // namespace
}  // namespace kobu
