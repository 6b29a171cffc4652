/*
 * Recovers what earlier runs left in the journal, then appends this run's own lines. The
 * constructor reads the file, and Recover turns its lines into sent_, counting a page as sent only
 * when CheckReply finds its reply intact on disk. Begin must come before NotePage, since it opens
 * file_ and sets size_, the offset at which Append writes. NoteComplete only fills pending_, which
 * the next NotePage or Sync writes out. Remove closes and deletes the file and forgets what was
 * recovered.
 */
#include "processor/answer_journal.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "common/stored_message.h"
#include "common/text.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "processor/message_file_name.h"

namespace kobu {

namespace {

constexpr std::string_view kSegmentStart = "KOBU_E JOURNAL ";
// The boot id written where the host has none.
constexpr std::string_view kNoBootId = "-";

// Fills the digits from the right and keeps the leading zeros, so 255 becomes fourteen zeros and
// "ff".
std::string Hex(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4)
    text[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return text;
}

// The blank-separated fields of a line.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    // Two blanks in a row give an empty field, which counts towards the number of fields Recover
    // checks; a blank at the end of the line adds none.
    std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return fields;
}

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text, int base = 10) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The number must take up the whole text: "12x", an empty field and a value too large for the
  // type all give nothing.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

bool AllNul(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

}  // namespace

std::uint64_t HashBytes(std::string_view bytes, std::uint64_t hash) {
  for (char c : bytes) {
    // Without the cast, bytes from 0x80 up would be sign-extended where char is signed, and the
    // hash would differ.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

AnswerJournal::AnswerJournal(FileSystem& files, std::filesystem::path journal,
                             std::filesystem::path netmail_directory)
    : files_(files),
      journal_(std::move(journal)),
      netmail_directory_(std::move(netmail_directory)),
      boot_id_(files.BootId()) {
  // A blank inside the id would add a field to the segment line, which Recover accepts only with
  // four. Runs without an id compare as the same boot, so nothing is removed for them.
  if (boot_id_.empty() || boot_id_.find(' ') != std::string::npos) boot_id_ = kNoBootId;
  if (std::optional<std::string> content = ReadFileIfPresent(files_, journal_)) {
    earlier_runs_ = !content->empty();
    cut_off_line_ = earlier_runs_ && content->back() != '\n';
    Recover(*content);
  }
}

void AnswerJournal::Recover(std::string_view content) {
  struct Seen {
    std::map<int, bool> pages;  // page -> on disk as written
    bool complete = false;
  };
  std::map<RecordKey, Seen> seen;
  bool other_boot = false;
  std::optional<int> first_of_other_boot;
  for (std::string_view line : SplitLines(content)) {
    const std::vector<std::string_view> fields = Fields(line);
    if (line.starts_with(kSegmentStart) && fields.size() == 4) {
      // Holds for the "P" lines that follow, up to the next segment line; one journal can carry
      // parts from several boots.
      other_boot = fields[2] != boot_id_;
      const std::optional<int> first = ParseNumber<int>(fields[3]);
      if (other_boot && first) {
        // The lowest first number of all parts from another boot, so that one pass over the
        // directory covers them all.
        first_of_other_boot = std::min(first_of_other_boot.value_or(*first), *first);
      }
      continue;
    }
    if (fields.size() < 4) continue;
    const std::optional<int> message = ParseNumber<int>(fields[1]);
    const std::optional<std::uint64_t> fingerprint = ParseNumber<std::uint64_t>(fields[2], 16);
    const std::optional<int> record = ParseNumber<int>(fields[3]);
    if (!message || !fingerprint || !record) continue;
    const RecordKey key{*message, *fingerprint, *record};
    if (fields[0] == "D" && fields.size() == 4) {
      seen[key].complete = true;
      continue;
    }
    if (fields[0] != "P" || fields.size() != 9) continue;
    const std::optional<int> page = ParseNumber<int>(fields[4]);
    const std::optional<int> number = ParseNumber<int>(fields[5]);
    const std::optional<std::uint64_t> length = ParseNumber<std::uint64_t>(fields[6]);
    const std::optional<std::uint64_t> hash = ParseNumber<std::uint64_t>(fields[7], 16);
    const std::optional<std::uint64_t> head_hash = ParseNumber<std::uint64_t>(fields[8], 16);
    if (!page || !number || !length || !hash || !head_hash) continue;
    const bool on_disk = CheckReply(*number, *length, *hash, *head_hash, other_boot);
    // A page can be noted more than once, under different numbers. One intact reply is enough:
    // noted as 7 (missing) and then as 8 (intact), it counts as on disk.
    seen[key].pages[*page] |= on_disk;
  }
  if (first_of_other_boot) RemoveShortReplies(*first_of_other_boot);
  for (const auto& [key, record] : seen) {
    SentBefore sent;
    bool every_page = true;
    for (const auto& [page, on_disk] : record.pages) {
      if (on_disk) {
        sent.pages.insert(page);
      } else {
        every_page = false;
      }
    }
    // A "D" line counts only while each page noted is still there. With page 1 intact and page 2
    // lost, the record keeps pages {1} and is not complete, so page 2 is still known to be
    // missing.
    sent.complete = record.complete && every_page;
    if (sent.complete || !sent.pages.empty()) sent_.emplace(key, std::move(sent));
  }
}

std::optional<std::filesystem::path> AnswerJournal::MessagePath(int number) {
  // Both spellings are tried because a file system may tell upper case from lower; the first that
  // is a regular file is taken.
  for (std::string_view extension : {".MSG", ".msg"}) {
    std::filesystem::path path =
        netmail_directory_ / (std::to_string(number) + std::string(extension));
    if (std::optional<DirectoryEntry> entry = files_.Status(path); entry && entry->is_regular) {
      return path;
    }
  }
  return std::nullopt;
}

bool AnswerJournal::CheckReply(int number, std::uint64_t length, std::uint64_t hash,
                               std::uint64_t head_hash, bool other_boot) {
  const std::optional<std::filesystem::path> path = MessagePath(number);
  if (!path) return false;
  std::optional<File> file = files_.Open(*path, OpenMode::kRead);
  if (!file) return false;
  const std::uint64_t size = file->Size();
  // The length is compared first, so a file of another size is not read in full for its hash.
  if (size == length && HashBytes(file->ReadFrom(0)) == hash) return true;
  if (!other_boot) return false;  // a link that never happened: another's file
  const std::string head = file->ReadAt(0, kMessageHeaderSize);
  file->Close();
  // After a reboot the file is taken for a damaged reply when it is shorter than a header, its
  // header is all NUL, or its header is the noted one though the whole does not match. A file with
  // any other header stays.
  if (size < kMessageHeaderSize || AllNul(head) || HashBytes(head) == head_hash) {
    files_.Unlink(*path);
    ++removed_replies_;
  }
  return false;
}

void AnswerJournal::RemoveShortReplies(int first_number) {
  // Finds the replies by number alone, without a journal line; messages numbered below
  // first_number are left untouched.
  for (const DirectoryEntry& entry : files_.ListDirectory(netmail_directory_)) {
    const MessageFileName name = ParseMessageFileName(entry.name);
    if (name.kind != MessageNameKind::kMessage || name.number < first_number) continue;
    if (!entry.is_regular) continue;
    const std::filesystem::path path = netmail_directory_ / entry.name;
    bool left_empty = entry.size < kMessageHeaderSize;
    if (!left_empty) {
      std::optional<File> file = files_.Open(path, OpenMode::kRead);
      left_empty = file && AllNul(file->ReadAt(0, kMessageHeaderSize));
    }
    if (left_empty && files_.Unlink(path)) ++removed_replies_;
  }
}

void AnswerJournal::Begin(int first_number) {
  // Never through a symbolic link planted in the working directory.
  file_ = files_.Open(journal_, OpenMode::kCreateOrOpenNoFollow);
  // The new part goes behind the earlier ones, whose lines stay readable should this run be cut
  // off too.
  size_ = file_->Size();
  std::string line;
  // A line cut off by the run before ends here, not in this run's first one.
  if (cut_off_line_) line = "\r\n";
  line += std::string(kSegmentStart) + boot_id_ + " " + std::to_string(first_number) + "\r\n";
  Append(line);
  Sync();
}

ReplyHashes HashReply(std::string_view message) {
  // The hash goes through the header first: its value there is the header's.
  const std::string_view head = message.substr(0, kMessageHeaderSize);
  const std::uint64_t head_hash = HashBytes(head);
  // The hash works byte by byte, so going on from head_hash over the rest equals hashing the whole
  // message in one go. For a message no longer than the header the rest is empty and both hashes
  // are equal.
  return {message.size(), HashBytes(message.substr(head.size()), head_hash), head_hash};
}

void AnswerJournal::NotePage(const RecordKey& key, int page, int number, std::string_view message) {
  NotePage(key, page, number, HashReply(message));
}

void AnswerJournal::NotePage(const RecordKey& key, int page, int number, const ReplyHashes& reply) {
  // The waiting "D" lines go ahead of this one in the same write, which keeps the order in which
  // answers were made.
  Append(std::exchange(pending_, std::string()) + "P " + std::to_string(key.message) + " " +
         Hex(key.fingerprint) + " " + std::to_string(key.record) + " " + std::to_string(page) +
         " " + std::to_string(number) + " " + std::to_string(reply.length) + " " + Hex(reply.hash) +
         " " + Hex(reply.head_hash) + "\r\n");
}

void AnswerJournal::NoteComplete(const RecordKey& key) {
  // Written with the next line or the next sync, not on its own: one lost
  // with a kill only makes the next run make that answer again and send
  // none of its pages.
  pending_ += "D " + std::to_string(key.message) + " " + Hex(key.fingerprint) + " " +
              std::to_string(key.record) + "\r\n";
}

void AnswerJournal::Append(const std::string& line) {
  // One write per line; one that fails part-way is cut off again, so that
  // the next line starts a line of its own.
  try {
    file_->WriteAt(size_, line);
    // Moves on only after the write has succeeded, so on a failure it still marks the end of the
    // last whole line, where the file is cut.
    size_ += line.size();
  } catch (const FatalError&) {
    try {
      file_->Truncate(size_);
    } catch (const FatalError&) {
      // The failure of the write is the one to report.
    }
    throw;
  }
  unsynced_ = true;
}

void AnswerJournal::Sync() {
  // Must come before the check of unsynced_, which Append sets: otherwise "D" lines noted since
  // the last sync would stay in memory.
  if (file_ && !pending_.empty()) Append(std::exchange(pending_, std::string()));
  if (!file_ || !unsynced_) return;
  file_->Sync();
  unsynced_ = false;
}

void AnswerJournal::Remove() {
  if (file_) file_->Close();
  file_.reset();
  files_.Unlink(journal_);
  sent_.clear();
}

const SentBefore* AnswerJournal::Sent(const RecordKey& key) const {
  auto it = sent_.find(key);
  // Points into sent_, so it holds only until Remove clears the map.
  return it == sent_.end() ? nullptr : &it->second;
}

}  // namespace kobu
