// The answer to ALL: (request code 4), `SendTitleSearch`: every entry of the
// title index of the database in use that contains the request text, mailed
// back several to a line; and `WriteResultList`, the list writer that the
// category search shares.
//
// The wanted text is the request text folded to upper case and not trimmed:
// 'PIE ' finds 'PIE CRUST' but not 'APPLE PIE' (entries lose their blanks at
// both ends). The matching entries go to the work file "KOBUEWRK.TMP", one
// per line, in index order, and from there into the reply.
#ifndef KOBU_PROCESSOR_TITLE_SEARCH_H_
#define KOBU_PROCESSOR_TITLE_SEARCH_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "processor/answer_context.h"
#include "processor/reply_writer.h"

namespace kobu {

inline constexpr std::string_view kTitleSearchDoneText = "Done!  Writing NetMail";
// A `ListLine` takes another title only while both together stay below this.
inline constexpr std::size_t kListLineLimit = 70;

// `SendTitleSearch`. A missing or empty title index gets the maintenance
// message on the console and no reply.
void SendTitleSearch(AnswerContext& answer);

// `WriteResultList`: the result lines (the lines of the work file, in order)
// as `ListLine`s into the open reply: each title with "," turned into "~",
// titles joined by ", " while the line's length plus the next title's stays
// below 70. The page line count starts at 10 for the lines above the list;
// when a written line makes it pass 98, the page number goes up and the
// reply continues in a new message under `continuation_subject(page)`.
void WriteResultList(ReplyWriter& writer, const std::vector<std::string_view>& results,
                     const std::function<std::string(int page)>& continuation_subject);

// The work file text of result lines: each followed by CR LF.
std::string ResultWorkFileText(const std::vector<std::string_view>& results);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_TITLE_SEARCH_H_
