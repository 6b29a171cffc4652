#include "processor/reply_writer.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "common/stored_message.h"
#include "common/text.h"
#include "host/fatal_error.h"
#include "host/paths.h"
#include "processor/host_failure.h"
#include "processor/message_file_name.h"
#include "processor/program_texts.h"

namespace kobu {

namespace {

constexpr std::string_view kMonthTexts = "   JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr std::string_view kSerialDigits = "0123456789abcdef";
constexpr std::string_view kGatewayToName = "see@firstline";
constexpr int kCost = 29;

// An address text as a header word: its value rounded, within 0..32767.
int AddressWord(const std::string& text) {
  int value = ConfigNumber(text);
  if (value < 0) throw FatalError(kErrorOverflow, "address part " + text);
  return value;
}

// A header field from outside (a name, the subject): a NUL still ends it,
// as the header's NUL padding does; every other control byte but TAB
// becomes "?", as in the text, so that no reader shows an escape sequence.
void ReplaceHeaderControlBytes(std::string& field) {
  for (char& c : field) {
    if (c != '\0' && c != '\t' && IsControlByte(c)) c = '?';
  }
}

std::string DecimalAddress(int zone, int net, int node, int point) {
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node) + "." +
         std::to_string(point);
}

}  // namespace

std::string MessageDateTime(const LocalDateTime& t) {
  const int month = (t.month >= 1 && t.month <= 12) ? t.month : 0;
  const std::string date = DateText(t);
  return date.substr(3, 2) + " " + std::string(kMonthTexts.substr(3 * month, 3)) + " " +
         date.substr(date.size() - 2) + "  " + TimeText(t);
}

ReplyWriter::ReplyWriter(FileSystem& files, ReplyWriterSettings settings,
                         int highest_message_number, Clock& clock, RandomSource& random)
    : files_(files),
      settings_(std::move(settings)),
      netmail_directory_(MapPath(settings_.netmail_area)),
      highest_message_number_(highest_message_number),
      clock_(clock),
      random_(random) {
  if (std::optional<std::filesystem::path> found = files_.FindExisting(netmail_directory_)) {
    netmail_directory_ = *found;
  }
}

void ReplyWriter::TakeMessageNumber() { ++highest_message_number_; }

void ReplyWriter::PrepareReply(const ReplyAddressee& addressee) {
  addressee_ = addressee;
  MessageHeader header;
  header.from_user_name = addressee.to_name;
  // Gateway mail goes to the name the gateway asked for, else to the name
  // that points it to the "To: " first line.
  if (!gateway_mail()) {
    header.to_user_name = addressee.from_name;
  } else if (!addressee.reply_to_name.empty()) {
    header.to_user_name = addressee.reply_to_name;
  } else {
    header.to_user_name = std::string(kGatewayToName);
  }
  ReplaceHeaderControlBytes(header.from_user_name);
  ReplaceHeaderControlBytes(header.to_user_name);
  header.date_time = MessageDateTime(clock_.Now());
  header.cost = kCost;
  header.orig_zone = AddressWord(settings_.own_address.zone);
  header.orig_net = AddressWord(settings_.own_address.net);
  header.orig_node = AddressWord(settings_.own_address.node);
  header.orig_point = AddressWord(settings_.own_address.point);
  header.dest_zone = AddressWord(addressee.zone);
  header.dest_net = AddressWord(addressee.net);
  header.dest_node = AddressWord(addressee.node);
  header.dest_point = AddressWord(addressee.point);
  header.attribute = kReplyAttribute;
  header_ = header;
}

std::string ReplyWriter::KludgeBlock() {
  const OwnAddress& own = settings_.own_address;
  std::string block;
  block += "\x01INTL ";
  block += DecimalAddress(AddressWord(addressee_.zone), AddressWord(addressee_.net),
                          AddressWord(addressee_.node), AddressWord(addressee_.point));
  block += " " + own.zone + ":" + own.net + "/" + own.node + "." + own.point + " \r\n";
  block += "\x01MSGID: " + own.zone + ":" + own.net + "/" + own.node;
  if (own.point != "0") block += "." + own.point;
  block += ' ';
  for (int i = 0; i < 8; ++i) {
    double r = random_.NextUnit();
    int index = static_cast<int>(r * 16);
    block += kSerialDigits[static_cast<std::size_t>(std::clamp(index, 0, 15))];
  }
  block += "\r\n";
  block += "\x01PID: " + std::string(kProgramName) + " " + std::string(kVersionText) + " " +
           std::string(TrimLeadingBlanks(kNoticeText)) + "\r\n";
  block +=
      "\x01"
      "FLAGS DIR\r\n";
  if (AddressWord(addressee_.point) > 0) block += "\x01TOPT " + addressee_.point + "\r\n";
  return block;
}

void ReplyWriter::BeginMessage() {
  const MessageHeaderBytes header = EncodeMessageHeader(header_);
  message_.assign(header.begin(), header.end());
  message_ += KludgeBlock();
  if (gateway_mail()) AppendText("To: " + addressee_.requester_address + "\r\n\r\n");
}

void ReplyWriter::StartReply(std::string_view subject) {
  header_.subject = std::string(subject.substr(0, kSubjectSize));
  ReplaceHeaderControlBytes(header_.subject);
  BeginMessage();
}

void ReplyWriter::AppendText(std::string_view text) {
  // A NUL ends a stored message's text: one brought by a request or a
  // database would cut the reply off where a tosser packs it. So it becomes
  // a blank, and the trailer's NUL stays the only one. Every other control
  // byte but TAB, CR and LF becomes "?": the byte 1 at a line start would be
  // a kludge line (an INTL that routes the reply elsewhere), ESC a sequence
  // the user's reader runs. Only the writer's own kludge lines and trailer,
  // which do not pass here, hold such bytes.
  // Copied whole; then the few such bytes are replaced in place.
  const std::size_t start = message_.size();
  message_.append(text);
  for (std::size_t i = start; i < message_.size(); ++i) {
    char& c = message_[i];
    if (!IsControlByte(c) || c == '\t' || c == '\r' || c == '\n') continue;
    c = c == '\0' ? ' ' : '?';
  }
}

void ReplyWriter::AppendTrailer() { message_.append(settings_.message_trailer); }

void ReplyWriter::WriteResponseText(const ResponseText& block, const ReplyTimeValues& values) {
  for (const std::string& line : block.lines) {
    std::string text = std::string(TrimLeadingBlanks(line + "\r\n"));
    text = ReplyTimeSubstitution(text, values);
    AppendText(TrimLeadingBlanks(text));
  }
}

void ReplyWriter::PageBreak(std::string_view subject) {
  AppendText("\r\n>>MORE>>\r\n");
  AppendTrailer();
  CommitMessage();
  ++highest_message_number_;
  StartReply(subject);
  page_line_count_ = 2;
}

void ReplyWriter::StartPages(int lines_above, int line_limit, PageSubject page_subject) {
  page_number_ = 1;
  page_line_count_ = lines_above;
  page_line_limit_ = line_limit;
  page_subject_ = std::move(page_subject);
  // The numbers left, this page's among them.
  const int numbers_left = kHighestMessageNumber - highest_message_number() + 1;
  page_limit_ = std::max(1, numbers_left / kListShareOfNumbersLeft);
  cut_pending_ = false;
  list_cut_ = false;
}

bool ReplyWriter::TakeListLine() {
  if (list_cut_) return false;
  if (!cut_pending_) return true;
  list_cut_ = true;
  AppendText(kListCutText);
  AppendText(kCrLf);
  return false;
}

void ReplyWriter::AppendLastListLine(std::string_view line) {
  if (!TakeListLine()) return;
  AppendText(line);
  AppendText(kCrLf);
}

bool ReplyWriter::AppendListLine(std::string_view line) {
  if (!TakeListLine()) return false;
  AppendText(line);
  AppendText(kCrLf);
  ++page_line_count_;
  if (page_line_count_ <= page_line_limit_) return false;
  if (page_number_ >= page_limit_) {
    cut_pending_ = true;
    return false;
  }
  ++page_number_;
  PageBreak(page_subject_(page_number_));
  return true;
}

void ReplyWriter::FinishReply(EmptyLineFirst empty_line) {
  if (empty_line == EmptyLineFirst::kYes) AppendText("\r\n");
  AppendTrailer();
  CommitMessage();
}

void ReplyWriter::RemoveTemporary(const std::filesystem::path& temporary) {
  try {
    files_.Unlink(temporary);
  } catch (const FatalError&) {
    // The failure that brought us here is the one to report; the start-up
    // of the next run deletes the temporary reply.
  }
}

void ReplyWriter::BeginRecord(const RecordKey& key, const std::set<int>* sent) {
  record_ = key;
  sent_pages_ = sent;
  record_page_ = 0;
}

void ReplyWriter::AbandonReply() { message_.clear(); }

void ReplyWriter::CommitMessage() {
  ++record_page_;
  if (sent_pages_ != nullptr && sent_pages_->contains(record_page_)) {
    message_.clear();  // sent by the run before: not again
    return;
  }
  // Hashed here: the output's thread has the file work to do.
  const ReplyHashes hashes = journal_ != nullptr ? HashReply(message_) : ReplyHashes();
  CompleteMessage message{std::exchange(message_, std::string()), record_, record_page_,
                          highest_message_number_, hashes};
  // What fails here is the host's, never the request's.
  if (output_ == nullptr) {
    AsHostFailure([&] { WriteAndNumber(message); });
    return;
  }
  output_->Post(
      [this, message = std::move(message)] { AsHostFailure([&] { WriteAndNumber(message); }); });
}

void ReplyWriter::WriteAndNumber(const CompleteMessage& message) {
  // The reply is written as a file without a name where the file system
  // has them, else under the temporary name, and gets its number only when
  // complete: a tosser never sees half a reply, and a run that dies leaves
  // none. The temporary name needs no lookup without regard to letter case:
  // the start-up deleted any leftover of it and every reply removes it
  // again, so no other spelling is there, and the lookup would list a
  // netmail directory of thousands of files for every reply.
  const std::filesystem::path temporary = netmail_directory_ / std::string(kReplyTemporaryName);
  if (std::optional<File> unnamed = files_.CreateUnnamed(temporary)) {
    unnamed->WriteAt(0, message.bytes);
    GiveNumber(
        message,
        [&](const std::filesystem::path& target) { return files_.LinkUnnamed(*unnamed, target); },
        [] {});
    unnamed->Close();
  } else {
    try {
      // Made anew for every reply, never written over: a name left behind
      // by a removal that failed is still the second name of the reply
      // before, which writing over it would destroy.
      files_.Unlink(temporary);
      std::optional<File> file = files_.Open(temporary, OpenMode::kCreateExclusive);
      file->WriteAt(0, message.bytes);
      file->Close();
    } catch (const FatalError&) {
      RemoveTemporary(temporary);  // no half reply stays behind
      throw;
    }
    const auto remove_temporary = [&] { RemoveTemporary(temporary); };
    GiveNumber(
        message,
        [&](const std::filesystem::path& target) {
          return files_.LinkWithoutReplacing(temporary, target);
        },
        remove_temporary);
    // Gone already where the name was given by a rename instead of a link.
    remove_temporary();
  }
  // The answering syncs once a second between records (AnswerBatches);
  // this bounds a batch by its count, also within one long list.
  if (++unsynced_ >= kMostUnsyncedReplies) SyncReplies();
}

void ReplyWriter::GiveNumber(const CompleteMessage& message,
                             const std::function<bool(const std::filesystem::path&)>& give_name,
                             const std::function<void()>& on_failure) {
  // The message gets the next free number, and never replaces a file: a
  // number whose file exists in any spelling is passed by.
  int passed = numbers_passed_.load(std::memory_order_relaxed);
  for (;; numbers_passed_.store(++passed, std::memory_order_relaxed)) {
    const int number_value = message.number + passed;
    if (number_value > kHighestMessageNumber) {
      on_failure();
      throw FatalError(kErrorOverflow, "message number above 32767");
    }
    const std::string number = std::to_string(number_value);
    const std::filesystem::path target = netmail_directory_ / (number + settings_.extension);
    // A file of the very name being given makes the link fail, so only the
    // other spellings are looked up.
    const auto taken = [&](std::string_view spelling) {
      return spelling != settings_.extension &&
             files_.Status(netmail_directory_ / (number + std::string(spelling))).has_value();
    };
    const bool listed_free = listed_free_above_ && number_value > *listed_free_above_;
    if (listed_free || (!taken(".MSG") && !taken(".msg"))) {
      bool named = false;
      try {
        // Noted first: a kill between the two leaves a line whose reply is
        // not there, which the next run does not believe.
        if (journal_ != nullptr) {
          journal_->NotePage(message.record, message.page, number_value, message.hashes);
        }
        named = give_name(target);
      } catch (const FatalError&) {
        on_failure();
        throw;
      }
      if (named) return;
    }
  }
}

void ReplyWriter::SyncReplies() {
  AsHostFailure([&] { SyncEverything(); });
}

void ReplyWriter::SyncEverything() {
  if (unsynced_ > 0) {
    // One sync of the file system costs less than one per reply.
    files_.SyncFileSystem(netmail_directory_);
    files_.SyncDirectory(netmail_directory_);
    unsynced_ = 0;
  }
  if (journal_ != nullptr) journal_->Sync();
}

}  // namespace kobu
