// The answer to ALL: (request code 4), `SendTitleSearch`: every entry of the
// title index of the database in use that contains the request text, mailed
// back several to a line by the result list (result_list.h).
//
// The wanted text is the request text folded to upper case and not trimmed:
// 'PIE ' finds 'PIE CRUST' but not 'APPLE PIE' (entries lose their blanks at
// both ends). The matching entries go to the work file "KOBUEWRK.TMP", one
// per line, in index order, and from there into the reply.
#ifndef KOBU_PROCESSOR_TITLE_SEARCH_H_
#define KOBU_PROCESSOR_TITLE_SEARCH_H_

#include <string_view>

#include "processor/answer_context.h"

namespace kobu {

inline constexpr std::string_view kTitleSearchDoneText = "Done!  Writing NetMail";

// `SendTitleSearch`. A missing or empty title index gets the maintenance
// message on the console and no reply.
void SendTitleSearch(AnswerContext& answer);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_TITLE_SEARCH_H_
