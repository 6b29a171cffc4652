// The answer journal "KOBU_E.JNL" in the working directory: what the runs
// sent for the messages they have not yet marked received, so that a run
// that is killed, crashes or fails part-way is finished by the next one
// with nothing sent twice, also for the message it was cut off in.
//
// Before a reply message is given its number, one line naming it is
// appended (without a sync: a killed process loses nothing it wrote, the
// kernel keeps it); after a record's answer is complete, one more. The next
// run believes a line only when the reply it names is on disk as it was
// written (its length and hash), so a line written before a link that never
// happened, or whose reply a power cut lost, sends nothing twice and loses
// nothing. After a reboot (the boot id differs) the replies that the power
// cut left empty or cut off are removed, as the robot's own files: those the
// journal names, and the files shorter than a message header, or with a
// header of NUL bytes only, among the numbers the run gave. The journal is
// synced with the replies at every batch, and removed when a run ends with
// every message it took marked.
//
// Format: text lines ending in CR LF, numbers in decimal, hashes as 16
// hexadecimal digits (64-bit FNV-1a):
//   "KOBU_E JOURNAL " boot-id " " first-number
//       a run's part begins: the boot it ran in and the first message number
//       its replies could take; synced at once
//   "P " message " " fingerprint " " record " " page " " number " " length " "
//   hash " " head-hash
//       page `page` (from 1) of the answer to record `record` (its
//       `RequestIndex`) of request message `message` (whose content hashes
//       to `fingerprint`) is about to become message file `number`:
//       `length` bytes hashing to `hash`, the first 190 (the header) to
//       `head-hash`
//   "D " message " " fingerprint " " record
//       the answer to that record is complete
// A line that is cut off or does not parse is passed over.
#ifndef KOBU_PROCESSOR_ANSWER_JOURNAL_H_
#define KOBU_PROCESSOR_ANSWER_JOURNAL_H_

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "host/file.h"
#include "host/file_system.h"

namespace kobu {

inline constexpr std::string_view kJournalFileName = "KOBU_E.JNL";

// 64-bit FNV-1a of `bytes`, continuing from `hash`.
std::uint64_t HashBytes(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ULL);

// What a "P" line says of a reply message: its length and hashes.
struct ReplyHashes {
  std::uint64_t length = 0;
  std::uint64_t hash = 0;       // of the whole message
  std::uint64_t head_hash = 0;  // of its header, the first 190 bytes
};
ReplyHashes HashReply(std::string_view message);

// One record of one request message, as the journal names it.
struct RecordKey {
  int message = 0;
  std::uint64_t fingerprint = 0;
  int record = 0;
  auto operator<=>(const RecordKey&) const = default;
};

// What earlier runs sent for one record.
struct SentBefore {
  std::set<int> pages;    // pages on disk as they were written
  bool complete = false;  // and no page more is to come
};

class AnswerJournal {
 public:
  // Reads what earlier runs left in `journal` and checks each reply it names
  // in `netmail_directory`; after a reboot, removes the replies left empty
  // or cut off (see above). Nothing is written yet.
  AnswerJournal(FileSystem& files, std::filesystem::path journal,
                std::filesystem::path netmail_directory);

  // What earlier runs sent for `key`; nothing when they sent nothing.
  const SentBefore* Sent(const RecordKey& key) const;
  // The replies removed as left empty or cut off by a power cut.
  int removed_replies() const { return removed_replies_; }
  // True when an earlier run left lines here.
  bool has_earlier_runs() const { return earlier_runs_; }

  // Begins this run's part: the boot and the first number its replies may
  // take, synced before any reply is written.
  void Begin(int first_number);
  // Before page `page` of the answer to `key` is linked as `number`.
  void NotePage(const RecordKey& key, int page, int number, std::string_view message);
  // The same with the message's hashes (HashReply), made beforehand.
  void NotePage(const RecordKey& key, int page, int number, const ReplyHashes& reply);
  // After the answer to `key` is complete; written with the next line.
  void NoteComplete(const RecordKey& key);
  // Writes what is noted and puts it on the disk.
  void Sync();
  // Removes the journal: every message it names is marked received.
  void Remove();

 private:
  void Recover(std::string_view content);
  // True when `number`'s file is the reply of `length` bytes and `hash`;
  // after a reboot, removes it when it is a reply left empty or cut off.
  bool CheckReply(int number, std::uint64_t length, std::uint64_t hash, std::uint64_t head_hash,
                  bool other_boot);
  void RemoveShortReplies(int first_number);
  std::optional<std::filesystem::path> MessagePath(int number);
  void Append(const std::string& line);

  FileSystem& files_;
  std::filesystem::path journal_;
  std::filesystem::path netmail_directory_;
  std::string boot_id_;
  std::map<RecordKey, SentBefore> sent_;
  int removed_replies_ = 0;
  bool earlier_runs_ = false;
  bool cut_off_line_ = false;  // the journal found does not end with a line end
  std::optional<File> file_;   // this run's only writer: the run lock keeps others out
  std::uint64_t size_ = 0;     // where the next line goes
  std::string pending_;        // "D" lines to write with the next line
  bool unsynced_ = false;
};

}  // namespace kobu

#endif  // KOBU_PROCESSOR_ANSWER_JOURNAL_H_
