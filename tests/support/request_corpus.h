// A working directory with a database and a netmail area of requests of
// every kind (HELP, DBLIST, USE:, GET: found and not found, ALL:, CAT:,
// TITLES, CATEGORIES, a message without a command, one over the limit of
// requests per message, several commands in one message), each message from
// another requester, and the means to compare what runs answered with what
// one uninterrupted run answers: the replies by requester, subject and text,
// their numbers, dates and MSGID serials aside.
#ifndef KOBU_TESTS_SUPPORT_REQUEST_CORPUS_H_
#define KOBU_TESTS_SUPPORT_REQUEST_CORPUS_H_

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_files.h"

namespace kobu::testing {

inline constexpr std::string_view kCorpusOwnAddressText = "(2:250/101.0)";
// The request messages are numbered 2 to `requests` + 1 (the netmail area
// holds a message to the sysop as number 1).
inline constexpr int kCorpusFirstRequest = 2;

// The files of the corpus; the index files are built by KOBUEMNT, run from
// `maintenance_program` in a scratch directory (once per corpus).
FileTree MakeRequestCorpus(int requests, const std::filesystem::path& maintenance_program);

// True when KOBU_FULL_KILL_TEST=1 (CI): the kill and fault tests then kill
// at every chosen moment and fail every operation, not a sample of them.
bool FullRobustnessTest();

// Writes every file of `tree` below `root`.
void WriteFileTree(const std::filesystem::path& root, const FileTree& tree);

// A reply as the comparison sees it: the header without its date and time,
// the text without the MSGID serial.
std::string ComparableReply(std::string_view reply);

// Comparable replies and how often each was written.
using ReplyCount = std::map<std::string, int>;

// The replies that appeared between two snapshots of a working directory.
ReplyCount RepliesBetween(const FileTree& before, const FileTree& after);

// Added to `total`.
void AddReplies(ReplyCount& total, const ReplyCount& more);

// How `answered` differs from `expected`: every expected reply must be
// there as often as expected or more; none may be there that is not
// expected. Returns the problems (empty when none) and sets `extra` to the
// number of replies written more often than expected.
std::vector<std::string> CompareReplies(const ReplyCount& expected, const ReplyCount& answered,
                                        int& extra);

// The new message files of `after` that are not whole replies of the
// corpus's robot, each with what is wrong with it.
std::vector<std::string> HalfWrittenReplies(const FileTree& before, const FileTree& after);

// The request messages in `tree` that are not marked received.
std::vector<std::string> UnmarkedRequests(const FileTree& tree);

// The requesters of the request messages at `paths` in `tree` (each message
// of the corpus has a requester of its own).
std::set<std::string> RequestersOf(const FileTree& tree, const std::vector<std::string>& paths);

// How many of `replies` go to one of `requesters`.
int RepliesTo(const ReplyCount& replies, const std::set<std::string>& requesters);

// The requesters to whom `answered` holds a reply more often than `expected`.
std::set<std::string> RepeatedRequesters(const ReplyCount& expected, const ReplyCount& answered);

}  // namespace kobu::testing

#endif  // KOBU_TESTS_SUPPORT_REQUEST_CORPUS_H_
