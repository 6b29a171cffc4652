// The answers to TITLES (request code 6) and CATEGORIES (code 7): the title
// or category index file of the database in use, line by line after the
// language file's header block, split over messages of at most 98 counted
// lines, or a refusal when the sysop does not allow the list.
//
// Every message's subject is the request text, ", database: ", the name of
// the request's database, ", Page" and the page number after one blank. The
// header block's lines count on the first page; the page test comes after
// each index line, so the first message holds 99 - h index lines (h = lines
// of the header block), every later one 97, and a list that exactly fills a
// page ends with a message without index lines.
#ifndef KOBU_PROCESSOR_LIST_ANSWERS_H_
#define KOBU_PROCESSOR_LIST_ANSWERS_H_

#include <string_view>

#include "processor/answer_context.h"

namespace kobu {

inline constexpr std::string_view kListGrantedText = " [granted]";
inline constexpr std::string_view kListDeniedText = " [denied]";

// `SendTitleList`: the title index KOBU_ET.CDF after $ALLTITLE, or $NTITLES
// when the titles are suppressed; no empty line before the trailer.
void SendTitleList(AnswerContext& answer);

// `SendCategoryList`: the category index KOBU_EC.CDF after $ALLCAT, or $NCAT
// when the categories are suppressed; an empty line before the trailer after
// a list.
void SendCategoryList(AnswerContext& answer);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_LIST_ANSWERS_H_
