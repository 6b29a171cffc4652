// What the list answers share: the result list of the ALL: and CAT:
// searches, the page limits of a list reply, the report of a missing index
// file and the found/not-found texts of the searches.
//
// A list reply is split over messages of at most 98 counted lines: the
// lines of the language text above the list count on the first page, each
// list line counts one, and a page that passes the limit ends with
// ">>MORE>>" (see `ReplyWriter::AppendListLine`).
#ifndef KOBU_PROCESSOR_RESULT_LIST_H_
#define KOBU_PROCESSOR_RESULT_LIST_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "processor/reply_writer.h"
#include "processor/run_state.h"

namespace kobu {

// A page ends when its line count passes this.
inline constexpr int kPageLineLimit = 98;
// A `ListLine` takes another title only while both together stay below this.
inline constexpr std::size_t kListLineLimit = 70;
// The lines of the language text above a result list, as the page count
// takes them.
inline constexpr int kResultListFirstCount = 10;

// The console texts of a search that found something or nothing; the
// requester's name follows.
inline constexpr std::string_view kFoundConsoleText = "Found!  Writing NetMail to ";
inline constexpr std::string_view kNotFoundConsoleText = "Not Found!  Writing NetMail to ";

// Shown on the console and written into the reply when an index file that
// the maintenance program writes is missing or empty.
inline constexpr std::string_view kNeedMaintenanceConsoleText = "ERROR - NEED TO RUN MAINTENANCE!";
inline constexpr std::string_view kNeedMaintenanceReplyText =
    "ERROR - SYSOP NEEDS TO RUN MAINTENANCE";

// `WriteResultList`: the result lines (the lines of the work file, in order)
// as `ListLine`s into the open reply, whose first page is page 1: each title
// with "," turned into "~", titles joined by ", " while the line's length
// plus the next title's stays below 70. The page line count starts at 10
// for the lines above the list; the last line is written without the page
// test. Later pages go under `continuation_subject(page)`.
void WriteResultList(ReplyWriter& writer, const std::vector<std::string_view>& results,
                     ReplyWriter::PageSubject continuation_subject);

// The work file text of result lines: each followed by CR LF.
std::string ResultWorkFileText(const std::vector<std::string_view>& results);

// The console lines of a missing or empty index file of the database in
// use: an empty line, the maintenance message and an empty line. A file of
// that name that is empty is deleted.
void ReportMissingIndex(RunState& run, std::string_view index_name);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_RESULT_LIST_H_
