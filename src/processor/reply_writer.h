// `ReplyWriter` turns one answered request into one or more new stored
// messages in the netmail directory: private, kill-sent, local netmail from
// the name the requester wrote to, to the requester, with the kludge lines
// INTL, MSGID, PID, FLAGS and (for a point) TOPT, an optional gateway line,
// the body and the message trailer. Long lists are split into several
// messages, each but the last ended by ">>MORE>>".
//
// A message is assembled in memory, written under one temporary name in the
// netmail directory that no tosser reads, and only then given its number,
// without ever replacing an existing file: when the number's file exists
// (another program wrote it during the run), the next free number is taken.
// So a failed or killed run leaves only whole replies behind. The writing
// and numbering of a complete message is handed to an AnswerOutput when one
// is set, in order with the rest of the answering's file work.
#ifndef KOBU_PROCESSOR_REPLY_WRITER_H_
#define KOBU_PROCESSOR_REPLY_WRITER_H_

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/config.h"
#include "common/stored_message.h"
#include "host/clock.h"
#include "host/file_system.h"
#include "host/random_source.h"
#include "processor/answer_journal.h"
#include "processor/answer_output.h"
#include "processor/language_file.h"
#include "processor/tokens.h"

namespace kobu {

// Where a reply goes, from the request's work-file record.
struct ReplyAddressee {
  std::string to_name;                 // the to-name of the request message: the reply's sender
  std::string from_name;               // the requester's name
  std::string requester_address;       // Internet address of gateway mail, else empty
  std::string zone, net, node, point;  // the reply address as decimal texts
  std::string reply_to_name;           // the to-name a gateway asked for, else empty
};

struct ReplyWriterSettings {
  OwnAddress own_address;          // texts as configured
  std::string netmail_area;        // as configured, ends with a backslash
  std::string message_trailer;     // `MessageTrailer`
  std::string extension = ".MSG";  // letter case of the netmail directory's files
};

enum class EmptyLineFirst { kNo, kYes };

// The last line of a list cut short (see ReplyWriter::AppendListLine).
inline constexpr std::string_view kListCutText =
    "The list is cut here: it would need more messages than one request may take. "
    "Ask with ALL: or CAT: and a longer text for fewer titles.";

class ReplyWriter {
 public:
  // Replies are written through `files`.
  ReplyWriter(FileSystem& files, ReplyWriterSettings settings, int highest_message_number,
              Clock& clock, RandomSource& random);

  // The first step of `PrepareReply`, for every record read: takes the next
  // message number, also for records that are passed over.
  void TakeMessageNumber();

  // The rest of `PrepareReply`, for a record that is answered: fills the
  // header (subject empty; in the names every control byte but TAB and NUL
  // as "?") with the date and time of now, builds the kludge block with a
  // new serial and notes whether this is gateway mail.
  void PrepareReply(const ReplyAddressee& addressee);

  // `StartReply`: sets the subject (cut to 72 bytes, every control byte but
  // TAB and NUL as "?") and begins the first message: header, kludge block,
  // and for gateway mail the "To: " lines.
  void StartReply(std::string_view subject);

  // `AppendText`: the bytes go directly behind the previous ones, a NUL
  // among them as a blank (only the trailer ends in a NUL), every other
  // control byte but TAB, CR and LF as "?" (IsControlByte): no line of a
  // reply starts with the byte 1 but the writer's own kludge lines.
  void AppendText(std::string_view text);

  // `WriteResponseText`: every line of the block with CR LF, leading blanks
  // removed before and after the reply-time substitution.
  void WriteResponseText(const ResponseText& block, const ReplyTimeValues& values);

  // `PageBreak`: ends the current message with ">>MORE>>" and the trailer,
  // and continues in a new message with the next number, `subject`, the same
  // header otherwise and a new serial. Sets `PageLineCount` to 2.
  void PageBreak(std::string_view subject);

  // The subject of page `page` (2, 3, ...) of a list reply.
  using PageSubject = std::function<std::string(int page)>;

  // Starts the pages of a list in the reply that StartReply began, which is
  // page 1: `lines_above` lines count on it already, and a page ends when a
  // list line makes its `PageLineCount` pass `line_limit`.
  void StartPages(int lines_above, int line_limit, PageSubject page_subject);

  // Appends one list line and CR LF and counts it; when the count passes the
  // limit, the page number goes up and the reply continues on the next page
  // (`PageBreak` under that page's subject). True when a new page began.
  //
  // One list takes at most a tenth of the message numbers left when its
  // pages start (at least one page), so that one request cannot take the
  // area's numbers: a line that would need a page more is replaced by the
  // line kListCutText, and the lines after it are dropped.
  bool AppendListLine(std::string_view line);
  // The last line of a list and CR LF, without the page test (dropped too
  // when the list is cut).
  void AppendLastListLine(std::string_view line);
  static constexpr int kListShareOfNumbersLeft = 10;

  // `FinishReply`: an optional empty line, the trailer, and the message is
  // given its number.
  void FinishReply(EmptyLineFirst empty_line);

  // Notes every reply message in `journal` before it is given its number.
  void set_journal(AnswerJournal* journal) { journal_ = journal; }
  // Complete messages are written, numbered and synced as work of `output`.
  void set_output(AnswerOutput* output) { output_ = output; }
  // The replies that follow answer `key`; the pages (from 1) in `sent` are
  // on disk already, sent by an earlier run: they are made again, so that
  // the pages after them are the same, but not given a number.
  void BeginRecord(const RecordKey& key, const std::set<int>* sent);
  // Drops the message being assembled: the answer failed part-way. The
  // pages given their number stay sent.
  void AbandonReply();

  // A power cut may send again at most the replies not yet synced: the
  // writer syncs by itself once this many are, also within one long list,
  // where the answering's syncs between records (about once a second)
  // cannot come. About what a second of answering writes on a fast disk: a
  // sync costs a journal commit on most file systems, and one every few
  // replies would cost more than the replies.
  static constexpr int kMostUnsyncedReplies = 1000;
  // Makes every reply written so far durable: the file system of the
  // netmail directory is synced, then the directory, so that the replies
  // and their names survive a power cut, then the journal. Syncing replies
  // in batches costs a few syncs per run, not one per reply. With an output
  // set, called in its order: as its work, or once it is done.
  void SyncReplies();

  bool gateway_mail() const { return !addressee_.requester_address.empty(); }
  // The number of the message being written: the numbers taken, and those
  // passed by so far because their file existed.
  int highest_message_number() const {
    return highest_message_number_ + numbers_passed_.load(std::memory_order_relaxed);
  }
  // Message numbers above `number` were free in every letter case when the
  // scan listed the netmail directory: a reply given one is not looked for
  // under its other spellings first. A file of the very name made since
  // still makes the number be passed by, never written over.
  void set_listed_free_above(int number) { listed_free_above_ = number; }

  // `PageNumber` and `PageLineCount` of the list being written.
  int page_number() const { return page_number_; }
  int page_line_count() const { return page_line_count_; }

 private:
  void BeginMessage();
  std::string KludgeBlock();
  void AppendTrailer();
  void CommitMessage();
  // Page `page` of the answer to `record`, numbered from `number` on, with
  // its hashes for the journal.
  struct CompleteMessage {
    std::string bytes;
    RecordKey record;
    int page = 0;
    int number = 0;
    ReplyHashes hashes;
  };
  void WriteAndNumber(const CompleteMessage& message);
  void SyncEverything();
  // Links the complete reply to the next free message number with `give_name`
  // (false: the name exists); `on_failure` cleans up before a failure is
  // thrown on.
  void GiveNumber(const CompleteMessage& message,
                  const std::function<bool(const std::filesystem::path&)>& give_name,
                  const std::function<void()>& on_failure);
  void RemoveTemporary(const std::filesystem::path& temporary);
  // False when the list is cut: the cut line is written once, in place of
  // the first line that would need a page more.
  bool TakeListLine();

  FileSystem& files_;
  ReplyWriterSettings settings_;
  std::filesystem::path netmail_directory_;
  // The numbers taken by the records and pages; the replies' numbers are
  // these and the numbers passed by, which the output's work counts.
  int highest_message_number_;
  std::atomic<int> numbers_passed_ = 0;
  std::optional<int> listed_free_above_;
  Clock& clock_;
  RandomSource& random_;
  ReplyAddressee addressee_;
  MessageHeader header_;  // of the reply being written, subject included
  std::string message_;
  // The paging of the list being written (`StartPages`).
  int page_number_ = 1;
  int page_line_count_ = 0;
  int page_line_limit_ = 0;
  PageSubject page_subject_;
  int page_limit_ = 1;        // the most pages the list may take
  bool cut_pending_ = false;  // the last page allowed is full
  bool list_cut_ = false;     // the cut line is written
  int unsynced_ = 0;
  AnswerJournal* journal_ = nullptr;
  AnswerOutput* output_ = nullptr;
  RecordKey record_;
  const std::set<int>* sent_pages_ = nullptr;
  int record_page_ = 0;  // the pages of the record's answer so far
};

// The `dateTime` text of a header: "07 Mar 96  09:05:03" (19 characters).
std::string MessageDateTime(const LocalDateTime& t);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_REPLY_WRITER_H_
