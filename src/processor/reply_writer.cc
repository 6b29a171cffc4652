#include "processor/reply_writer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/text.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "host/paths.h"
#include "processor/program_texts.h"
#include "processor/stored_message.h"

namespace kobu {

namespace {

constexpr int kHighestMessageNumber = 32767;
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

std::string DecimalAddress(int zone, int net, int node, int point) {
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node) + "." +
         std::to_string(point);
}

// Gives the finished file `temporary` the name `target` unless a file of
// that name exists; false then. A hard link is made first (and the
// temporary name removed later); where the file system has none, a rename
// that never replaces does the same.
bool NameWithoutReplacing(const std::filesystem::path& temporary,
                          const std::filesystem::path& target) {
  if (::link(temporary.c_str(), target.c_str()) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == ENOSYS) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
        0) {
      return true;
    }
    if (errno == EEXIST) return false;
  }
  const int saved = errno;
  ::unlink(temporary.c_str());
  ThrowFileError(saved, target.string());
}

// Creates (or empties) the file of exactly this name and writes `data`.
// The temporary reply needs no lookup without regard to letter case: the
// start-up deleted any leftover of it and every reply removes it again, so
// no other spelling is there, and the lookup would list a netmail directory
// of thousands of files for every reply.
void WriteTemporary(const std::filesystem::path& path, std::string_view data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) ThrowFileError(errno, path.string());
  try {
    WriteToDescriptor(fd, data, path);
  } catch (const FatalError&) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) ThrowFileError(errno, path.string());
}

bool NameExists(const std::filesystem::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string MessageDateTime(const LocalDateTime& t) {
  const int month = (t.month >= 1 && t.month <= 12) ? t.month : 0;
  const std::string date = DateText(t);
  return date.substr(3, 2) + " " + std::string(kMonthTexts.substr(3 * month, 3)) + " " +
         date.substr(date.size() - 2) + "  " + TimeText(t);
}

ReplyWriter::ReplyWriter(ReplyWriterSettings settings, int highest_message_number, Clock& clock,
                         RandomSource& random)
    : settings_(std::move(settings)),
      netmail_directory_(MapPath(settings_.netmail_area)),
      highest_message_number_(highest_message_number),
      clock_(clock),
      random_(random) {
  if (std::optional<std::filesystem::path> found = ResolveExisting(netmail_directory_)) {
    netmail_directory_ = *found;
  }
}

void ReplyWriter::TakeMessageNumber() { ++highest_message_number_; }

void ReplyWriter::PrepareReply(const ReplyAddressee& addressee) {
  addressee_ = addressee;
  MessageHeader header;
  header.from_user_name = addressee.to_name;
  header.to_user_name = gateway_mail() ? std::string(kGatewayToName) : addressee.from_name;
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
  block += "\x01" "FLAGS DIR\r\n";
  if (AddressWord(addressee_.point) > 0) block += "\x01TOPT " + addressee_.point + "\r\n";
  return block;
}

void ReplyWriter::BeginMessage() {
  const MessageHeaderBytes header = EncodeMessageHeader(header_);
  message_.assign(header.begin(), header.end());
  message_ += KludgeBlock();
  if (gateway_mail()) message_ += "To: " + addressee_.requester_address + "\r\n\r\n";
}

void ReplyWriter::StartReply(std::string_view subject) {
  header_.subject = std::string(subject.substr(0, kSubjectSize));
  BeginMessage();
}

void ReplyWriter::AppendText(std::string_view text) { message_.append(text); }

void ReplyWriter::WriteResponseText(const ResponseText& block, const ReplyTimeValues& values) {
  for (const std::string& line : block.lines) {
    std::string text = std::string(TrimLeadingBlanks(line + "\r\n"));
    text = ReplyTimeSubstitution(text, values);
    AppendText(TrimLeadingBlanks(text));
  }
}

void ReplyWriter::PageBreak(std::string_view subject) {
  AppendText("\r\n>>MORE>>\r\n");
  AppendText(settings_.message_trailer);
  CommitMessage();
  ++highest_message_number_;
  StartReply(subject);
  PageLineCount = 2;
}

void ReplyWriter::FinishReply(EmptyLineFirst empty_line) {
  if (empty_line == EmptyLineFirst::kYes) AppendText("\r\n");
  AppendText(settings_.message_trailer);
  CommitMessage();
}

void ReplyWriter::CommitMessage() {
  const std::filesystem::path temporary = netmail_directory_ / std::string(kReplyTemporaryName);
  try {
    WriteTemporary(temporary, message_);
  } catch (const FatalError&) {
    ::unlink(temporary.c_str());  // no half reply stays behind
    throw;
  }
  // The message gets its number only now, and never replaces a file: a
  // number whose file exists in any spelling is passed by.
  for (;;) {
    if (highest_message_number_ > kHighestMessageNumber) {
      ::unlink(temporary.c_str());
      throw FatalError(kErrorOverflow, "message number above 32767");
    }
    const std::string number = std::to_string(highest_message_number_);
    const std::filesystem::path target = netmail_directory_ / (number + settings_.extension);
    if (!NameExists(netmail_directory_ / (number + ".MSG")) &&
        !NameExists(netmail_directory_ / (number + ".msg"))) {
      if (NameWithoutReplacing(temporary, target)) break;
    }
    ++highest_message_number_;
  }
  ::unlink(temporary.c_str());
  ++unsynced_;
}

void ReplyWriter::SyncReplies() {
  if (unsynced_ == 0) return;
  // One sync of the file system costs less than one per reply.
  SyncFileSystem(netmail_directory_);
  SyncDirectory(netmail_directory_);
  unsynced_ = 0;
}

}  // namespace kobu
