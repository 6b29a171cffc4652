// The answer to CAT: (request code 5), `SendCategorySearch`: the titles of
// every recipe of the database in use filed under a category that contains
// the request text, read from INDEX.MME (not from the category index) and
// mailed back with the list writer of the title search.
//
// The pattern is the request text folded to upper case and trimmed; it is a
// plain substring ("*" is an asterisk). A recipe's categories are category 1,
// then 2 to 5 up to the first empty one, each folded and otherwise as stored;
// only the recipe's own categories are tested. A matching recipe gives one
// line, its title folded and trimmed, in record order; two recipes of one
// title give it twice.
#ifndef KOBU_PROCESSOR_CATEGORY_SEARCH_H_
#define KOBU_PROCESSOR_CATEGORY_SEARCH_H_

#include "processor/answer_context.h"

namespace kobu {

// `SendCategorySearch`. Writes the titles found to "KOBUEWRK.TMP", then the
// $FOUND reply with the list (continuation subjects: the request text,
// ", Page" and the page number after one blank) and an empty line before
// the trailer, or the $FAILED reply without it.
void SendCategorySearch(AnswerContext& answer);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_CATEGORY_SEARCH_H_
