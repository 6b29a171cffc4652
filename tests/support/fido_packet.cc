/*
 * Decodes Fido packets and stored messages for tests, encodes stored messages, and collects what a
 * program left in an outbound directory. ReadOutboundMessages drives the packet side:
 * FindOutboundFiles sorts the files by extension and follows the flow files, and DecodePacket then
 * takes the packets apart. DecodePacket reads strictly in byte order through a ByteReader whose
 * first error sticks, splits the text into kludges and visible lines, and combines kludge values
 * with header fields into full addresses. The stored format has fixed offsets instead, so its
 * encoder and decoder must keep the same field order.
 */
#include "support/fido_packet.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "common/text.h"

namespace kobu::testing {

namespace {

constexpr char kKludgeMark = '\x01';

// Reads little-endian words and NUL-terminated strings from a byte span,
// never past its end; the first failure is kept and every later read fails.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  std::size_t position() const { return position_; }
  std::size_t remaining() const { return bytes_.size() - position_; }
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

  // Gives 0 on failure, which is also a valid value, so a caller for whom 0 has a meaning must ask
  // failed() first.
  int Word(std::string_view what) {
    if (failed()) return 0;
    if (remaining() < 2) {
      Fail("cut short in " + std::string(what));
      return 0;
    }
    // The cast matters where char is signed: byte 0xFA would otherwise count as -6 instead of 250.
    int low = static_cast<unsigned char>(bytes_[position_]);
    int high = static_cast<unsigned char>(bytes_[position_ + 1]);
    position_ += 2;
    return high * 256 + low;
  }

  int Byte(std::string_view what) {
    if (failed()) return 0;
    if (remaining() < 1) {
      Fail("cut short in " + std::string(what));
      return 0;
    }
    return static_cast<unsigned char>(bytes_[position_++]);
  }

  // The result is a view into the caller's buffer and lives no longer than that. Comparing `count`
  // with what remains, rather than adding it to the position, cannot overflow.
  std::string_view Bytes(std::size_t count, std::string_view what) {
    if (failed()) return {};
    if (remaining() < count) {
      Fail("cut short in " + std::string(what));
      return {};
    }
    std::string_view piece = bytes_.substr(position_, count);
    position_ += count;
    return piece;
  }

  // A string ending at a NUL; `limit` counts the NUL too (0: no limit).
  std::string CString(std::size_t limit, std::string_view what) {
    if (failed()) return {};
    std::string_view rest = bytes_.substr(position_);
    std::size_t nul = rest.find('\0');
    if (nul == std::string_view::npos) {
      Fail(std::string(what) + " has no NUL before the end of the packet");
      return {};
    }
    // With limit 36, 35 characters and the NUL pass, while 36 characters fail.
    if (limit != 0 && nul + 1 > limit) {
      Fail(std::string(what) + " is longer than " + std::to_string(limit - 1) + " bytes");
      return {};
    }
    position_ += nul + 1;
    return std::string(rest.substr(0, nul));
  }

  void Fail(std::string error) {
    // A failed read does not advance, so the offset is where the unreadable item starts. An error
    // raised by a caller after a good read gives the offset just past the item.
    if (!failed()) error_ = std::move(error) + " at offset " + std::to_string(position_);
  }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
  std::string error_;
};

// Digits at the start of `text`, within 0..65535; nothing when there are none
// or the number is larger. `used` gets the count of digits taken.
std::optional<int> LeadingNumber(std::string_view text, std::size_t& used) {
  used = 0;
  long value = 0;
  while (used < text.size() && text[used] >= '0' && text[used] <= '9') {
    value = value * 10 + (text[used] - '0');
    // Checked at each digit, so a long run of digits cannot overflow `value`: "65536" is refused
    // at its last digit. `used` is then short of the whole number and of no use.
    if (value > 65535) return std::nullopt;
    ++used;
  }
  if (used == 0) return std::nullopt;
  return static_cast<int>(value);
}

// A missing, non-numeric or too large value gives 0, the number of a node itself. Text after the
// digits is ignored, so "12 x" gives 12.
int PointValue(const std::optional<std::string>& kludge) {
  if (!kludge) return 0;
  std::size_t used = 0;
  std::optional<int> value = LeadingNumber(TrimBlanks(*kludge), used);
  return value.value_or(0);
}

// "MsgId: 2:250/101" gives "MSGID". Without a colon or blank the whole line is the keyword.
std::string KludgeKeyword(std::string_view line) {
  std::size_t end = line.find_first_of(": ");
  return FoldUpper(line.substr(0, end));
}

// Splits the INTL value "dest orig" into its two addresses.
void ReadIntl(PackedMessage& message) {
  if (!message.intl) return;
  std::string_view rest = TrimBlanks(*message.intl);
  std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) return;
  std::optional<FidoAddress> destination = ParseFidoAddress(rest.substr(0, blank));
  std::optional<FidoAddress> origin = ParseFidoAddress(TrimBlanks(rest.substr(blank + 1)));
  // Both are set or neither, so a half-readable INTL leaves both zones to the packet header.
  if (destination && origin) {
    message.intl_destination = destination;
    message.intl_origin = origin;
  }
}

// Low byte first, cut to 16 bits: 258 is stored as 2, 1 and -1 as 255, 255. `out` must already
// reach past offset + 1.
void StoreWord(std::string& out, std::size_t offset, int value) {
  unsigned v = static_cast<unsigned>(value) & 0xFFFFu;
  out[offset] = static_cast<char>(v % 256);
  out[offset + 1] = static_cast<char>(v / 256);
}

int LoadWord(std::string_view bytes, std::size_t offset) {
  return static_cast<unsigned char>(bytes[offset + 1]) * 256 +
         static_cast<unsigned char>(bytes[offset]);
}

// Text that fills the width leaves no NUL. Shorter text relies on the buffer having been filled
// with NULs beforehand, as nothing is padded here.
void StoreField(std::string& out, std::size_t offset, std::size_t width, std::string_view text) {
  std::string_view cut = text.substr(0, std::min(width, text.size()));
  std::copy(cut.begin(), cut.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Stops at the first NUL or, when there is none, at the full width, which matches what StoreField
// writes.
std::string LoadField(std::string_view bytes, std::size_t offset, std::size_t width) {
  std::string_view field = bytes.substr(offset, width);
  return std::string(field.substr(0, field.find('\0')));
}

// The entries of `upper` must be in capitals and include the dot, since just the path's extension
// is folded.
bool HasExtension(const std::filesystem::path& path,
                  std::initializer_list<std::string_view> upper) {
  std::string extension = FoldUpper(path.extension().string());
  return std::find(upper.begin(), upper.end(), extension) != upper.end();
}

// ArcMail bundle names end in the first two letters of a weekday and one
// more digit or letter (".MO0", ".TU1", ".SUZ").
bool IsBundleName(const std::filesystem::path& path) {
  std::string extension = FoldUpper(path.extension().string());
  // Four characters with the dot; this also keeps the accesses at positions 1 to 3 in range.
  if (extension.size() != 4) return false;
  static const std::string_view kDays[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
  bool day =
      std::find(std::begin(kDays), std::end(kDays), extension.substr(1, 2)) != std::end(kDays);
  char last = extension[3];
  return day && ((last >= '0' && last <= '9') || (last >= 'A' && last <= 'Z'));
}

// Opened as binary so that no line-end translation changes the packet bytes. An empty file gives
// an empty string, not nothing.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// The point is written even when it is 0, as in "2:250/101.0"; ParseFidoAddress reads this form
// back.
std::string FidoAddress::Text() const {
  return std::to_string(zone) + ":" + std::to_string(net) + "/" + std::to_string(node) + "." +
         std::to_string(point);
}

std::ostream& operator<<(std::ostream& out, const FidoAddress& address) {
  return out << address.Text();
}

std::optional<FidoAddress> ParseFidoAddress(std::string_view text) {
  FidoAddress address;
  std::size_t used = 0;
  // Takes one number and its delimiter off the front of `text`; a '\0' delimiter asks for none.
  // For "2:250/101.5@net" the calls leave "250/101.5@net", "101.5@net", ".5@net" and, after the
  // point, "@net".
  auto number = [&](int& target, char delimiter) -> bool {
    std::optional<int> value = LeadingNumber(text, used);
    if (!value) return false;
    target = *value;
    text.remove_prefix(used);
    if (delimiter == '\0') return true;
    if (text.empty() || text.front() != delimiter) return false;
    text.remove_prefix(1);
    return true;
  };
  if (!number(address.zone, ':') || !number(address.net, '/') || !number(address.node, '\0')) {
    return std::nullopt;
  }
  if (!text.empty() && text.front() == '.') {
    text.remove_prefix(1);
    if (!number(address.point, '\0')) return std::nullopt;
  }
  if (!text.empty() && text.front() == '@') {
    // A domain must have at least one character and no blank; it is checked and then dropped, as
    // the result has no place for it.
    if (text.size() == 1 || text.find(' ') != std::string_view::npos) return std::nullopt;
    text = {};
  }
  // Leftovers make the whole address invalid, so "2:250/101x" is refused rather than read as node
  // 101.
  if (!text.empty()) return std::nullopt;
  return address;
}

// Lines end at a CR, and an LF right after it is skipped; an LF elsewhere stays in its line. A CR
// at the very end adds no empty line, but two in a row give an empty one between them.
MessageLines SplitMessageLines(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  MessageLines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t cr = text.find('\r', start);
    std::string_view line =
        text.substr(start, cr == std::string_view::npos ? text.npos : cr - start);
    if (!line.empty() && line.front() == kKludgeMark) {
      lines.kludges.emplace_back(line.substr(1));
    } else {
      lines.text.emplace_back(line);
    }
    if (cr == std::string_view::npos) break;
    start = cr + 1;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

// The first matching line wins. Keywords are compared whole and without regard to case, so "TOPTX
// 5" does not answer for "TOPT". One colon or blank after the keyword is removed, then any further
// blanks: "MSGID: 2:250/101 1a" gives "2:250/101 1a".
std::optional<std::string> KludgeValue(const std::vector<std::string>& kludges,
                                       std::string_view keyword) {
  std::string wanted = FoldUpper(keyword);
  for (const std::string& line : kludges) {
    if (KludgeKeyword(line) != wanted) continue;
    std::string_view rest = std::string_view(line).substr(wanted.size());
    if (!rest.empty() && (rest.front() == ':' || rest.front() == ' ')) rest.remove_prefix(1);
    return std::string(TrimLeadingBlanks(rest));
  }
  return std::nullopt;
}

// On an error the result still holds what was decoded before it, so callers can use the messages
// and report the error too.
PacketDecodeResult DecodePacket(std::string_view bytes) {
  PacketDecodeResult result;
  PacketHeader& header = result.packet.header;
  ByteReader reader(bytes);
  if (bytes.size() < kPacketHeaderSize) {
    result.error =
        "packet shorter than its 58-byte header (" + std::to_string(bytes.size()) + " bytes)";
    return result;
  }

  // The order of these reads is the layout itself. Fields with no use here are read as well, to
  // keep the position right: the header reads add up to 58 bytes, and the first message starts
  // after them.
  header.orig.node = reader.Word("origNode");
  header.dest.node = reader.Word("destNode");
  header.year = reader.Word("year");
  header.month = reader.Word("month");
  header.day = reader.Word("day");
  header.hour = reader.Word("hour");
  header.minute = reader.Word("minute");
  header.second = reader.Word("second");
  header.baud = reader.Word("baud");
  header.packet_type = reader.Word("packet type");
  header.orig.net = reader.Word("origNet");
  header.dest.net = reader.Word("destNet");
  reader.Byte("product code");
  reader.Byte("revision");
  std::string_view password = reader.Bytes(8, "password");
  header.password = std::string(password.substr(0, password.find('\0')));
  int q_orig_zone = reader.Word("qOrigZone");
  int q_dest_zone = reader.Word("qDestZone");
  int aux_net = reader.Word("auxNet");
  int swapped_capability = reader.Word("capability copy");
  reader.Byte("product code high");
  reader.Byte("revision minor");
  header.capability_word = reader.Word("capability word");
  int orig_zone = reader.Word("origZone");
  int dest_zone = reader.Word("destZone");
  int orig_point = reader.Word("origPoint");
  int dest_point = reader.Word("destPoint");
  reader.Bytes(4, "product data");

  // The capability word is stored twice, once with its bytes swapped. A copy of 0x0100 turns into
  // 0x0001 and matches a word of 1. Two zero words also match, which is why bit 0 is tested as
  // well.
  int unswapped = ((swapped_capability & 0xFF) << 8) | (swapped_capability >> 8);
  header.type_2_plus = header.capability_word == unswapped && (header.capability_word & 1) != 0;
  if (header.type_2_plus) {
    header.orig.zone = orig_zone;
    header.dest.zone = dest_zone;
    header.orig.point = orig_point;
    header.dest.point = dest_point;
    // A point that sends with net 65535 names its boss's net in auxNet.
    if (orig_point != 0 && header.orig.net == 0xFFFF) header.orig.net = aux_net;
  } else {
    // Without the type 2+ mark the later zone and point fields are not relied on, so the points
    // keep their default.
    header.orig.zone = q_orig_zone;
    header.dest.zone = q_dest_zone;
  }
  if (header.packet_type != 2) {
    result.error = "packet type " + std::to_string(header.packet_type) + " is not 2";
    return result;
  }

  while (true) {
    int type = reader.Word("message type");
    // Has to come before the test for 0, since a failed Word also gives 0: a packet that stops
    // without its end word must count as cut short, not as complete.
    if (reader.failed()) break;
    if (type == 0) break;  // the end of the packet
    if (type != 2) {
      reader.Fail("packed message type " + std::to_string(type) + " is not 2");
      break;
    }
    PackedMessage message;
    message.orig_node = reader.Word("origNode");
    message.dest_node = reader.Word("destNode");
    message.orig_net = reader.Word("origNet");
    message.dest_net = reader.Word("destNet");
    message.attribute = reader.Word("attribute");
    message.cost = reader.Word("cost");
    message.date_time = reader.CString(kPackedDateTimeMax, "dateTime");
    message.to_user_name = reader.CString(kPackedNameMax, "toUserName");
    message.from_user_name = reader.CString(kPackedNameMax, "fromUserName");
    message.subject = reader.CString(kPackedSubjectMax, "subject");
    message.text = reader.CString(0, "message text");
    // One test covers the whole run of reads, because after the first failure the others return
    // empty values. The incomplete message is dropped.
    if (reader.failed()) break;

    message.lines = SplitMessageLines(message.text);
    message.intl = KludgeValue(message.lines.kludges, "INTL");
    message.topt = KludgeValue(message.lines.kludges, "TOPT");
    message.fmpt = KludgeValue(message.lines.kludges, "FMPT");
    message.msgid = KludgeValue(message.lines.kludges, "MSGID");
    ReadIntl(message);
    // The zone comes from INTL if it was readable, otherwise from the packet header; net and node
    // are taken from the message header even if INTL names others. With INTL "2:250/101 1:2/3",
    // TOPT 5, net 250 and node 101 the destination is 2:250/101.5.
    message.destination = {
        message.intl_destination ? message.intl_destination->zone : header.dest.zone,
        message.dest_net, message.dest_node, PointValue(message.topt)};
    message.origin = {message.intl_origin ? message.intl_origin->zone : header.orig.zone,
                      message.orig_net, message.orig_node, PointValue(message.fmpt)};
    result.packet.messages.push_back(std::move(message));
  }
  if (reader.failed()) result.error = reader.error();
  return result;
}

std::string EncodeStoredMessage(const StoredMessage& message) {
  // The NUL fill serves as padding for the text fields, which take bytes 0 to 163 (36 + 36 + 72 +
  // 20).
  std::string out(kStoredHeaderSize, '\0');
  StoreField(out, 0, 36, message.from_user_name);
  StoreField(out, 36, 36, message.to_user_name);
  StoreField(out, 72, 72, message.subject);
  StoreField(out, 144, 20, message.date_time);
  // The order is the one on disk and must stay equal to the list in DecodeStoredMessage. Thirteen
  // words from offset 164 end at 190.
  const int words[] = {message.times_read, message.dest_node,  message.orig_node, message.cost,
                       message.orig_net,   message.dest_net,   message.dest_zone, message.orig_zone,
                       message.dest_point, message.orig_point, message.reply_to,  message.attribute,
                       message.next_reply};
  std::size_t offset = 164;
  for (int word : words) {
    StoreWord(out, offset, word);
    offset += 2;
  }
  // The body goes in as given; a closing NUL has to be part of it if one is wanted.
  out += message.body;
  return out;
}

std::optional<StoredMessage> DecodeStoredMessage(std::string_view bytes) {
  if (bytes.size() < kStoredHeaderSize) return std::nullopt;
  StoredMessage message;
  message.from_user_name = LoadField(bytes, 0, 36);
  message.to_user_name = LoadField(bytes, 36, 36);
  message.subject = LoadField(bytes, 72, 72);
  message.date_time = LoadField(bytes, 144, 20);
  // Pointers in on-disk order, so that the loop below fills the fields directly.
  int* const words[] = {&message.times_read, &message.dest_node, &message.orig_node,
                        &message.cost,       &message.orig_net,  &message.dest_net,
                        &message.dest_zone,  &message.orig_zone, &message.dest_point,
                        &message.orig_point, &message.reply_to,  &message.attribute,
                        &message.next_reply};
  std::size_t offset = 164;
  for (int* word : words) {
    *word = LoadWord(bytes, offset);
    offset += 2;
  }
  // Everything after the header, NULs included; an exact header gives an empty body.
  message.body = std::string(bytes.substr(kStoredHeaderSize));
  return message;
}

OutboundFiles FindOutboundFiles(const std::filesystem::path& outbound) {
  OutboundFiles found;
  // Sets, because a packet or bundle can turn up both in the directory scan and in a flow file;
  // the same path is then kept once.
  std::set<std::filesystem::path> packets;
  std::set<std::filesystem::path> bundles;
  std::error_code error;
  // The error_code forms do not throw, so a missing outbound directory gives an empty result.
  for (std::filesystem::recursive_directory_iterator it(outbound, error), end; !error && it != end;
       it.increment(error)) {
    if (!it->is_regular_file(error)) continue;
    const std::filesystem::path& path = it->path();
    if (HasExtension(path, {".OUT", ".CUT", ".DUT", ".HUT", ".IUT", ".PKT"})) {
      packets.insert(path);
    } else if (HasExtension(path, {".FLO", ".CLO", ".DLO", ".HLO", ".ILO"})) {
      found.flow_files.push_back(path);
    } else if (IsBundleName(path)) {
      bundles.insert(path);
    } else {
      found.others.push_back(path);
    }
  }
  // A flow file names the files the mailer is to send, one a line, with a
  // leading mark that says what to do with each after sending.
  for (const std::filesystem::path& flow : found.flow_files) {
    std::optional<std::string> content = ReadWholeFile(flow);
    if (!content) continue;
    for (std::string_view line : SplitLines(*content)) {
      // Removes a single mark: "^b.pkt" becomes "b.pkt". A line that held nothing else is skipped
      // below.
      if (!line.empty() && (line.front() == '^' || line.front() == '#' || line.front() == '~' ||
                            line.front() == '-' || line.front() == '!')) {
        line.remove_prefix(1);
      }
      if (line.empty()) continue;
      std::filesystem::path listed(line);
      // Relative names count from the flow file's directory, not the working directory: "b.pkt" in
      // out/a.flo means out/b.pkt.
      if (listed.is_relative()) listed = flow.parent_path() / listed;
      // A flow file can still name files that are gone; these are passed over.
      if (!std::filesystem::exists(listed, error)) continue;
      // For a listed file the flow file decides: whatever is not a .PKT counts as a bundle, even
      // if its name does not look like one.
      if (HasExtension(listed, {".PKT"})) {
        packets.insert(listed);
      } else {
        bundles.insert(listed);
      }
    }
  }
  found.packets.assign(packets.begin(), packets.end());
  found.bundles.assign(bundles.begin(), bundles.end());
  // The directory scan has no fixed order, so sorting makes the lists repeatable; the sets are
  // sorted already.
  std::sort(found.flow_files.begin(), found.flow_files.end());
  std::sort(found.others.begin(), found.others.end());
  return found;
}

// Messages come in the order of the sorted packet paths. `problems` is added to, not cleared, so a
// test that expects none must pass an empty vector.
std::vector<PackedMessage> ReadOutboundMessages(const std::filesystem::path& outbound,
                                                std::vector<std::string>& problems) {
  std::vector<PackedMessage> messages;
  OutboundFiles files = FindOutboundFiles(outbound);
  // Bundles are reported but not opened, so messages inside them are missing from the result.
  for (const std::filesystem::path& bundle : files.bundles) {
    problems.push_back("bundle " + bundle.string() + " cannot be read without its packer");
  }
  for (const std::filesystem::path& path : files.packets) {
    std::optional<std::string> content = ReadWholeFile(path);
    if (!content) {
      problems.push_back("cannot read " + path.string());
      continue;
    }
    PacketDecodeResult decoded = DecodePacket(*content);
    if (!decoded.ok()) problems.push_back(path.string() + ": " + decoded.error);
    // Runs after a decoding error too, so messages ahead of the damaged place are still returned.
    for (PackedMessage& message : decoded.packet.messages) messages.push_back(std::move(message));
  }
  return messages;
}

}  // namespace kobu::testing
