#include "processor/request_extraction.h"

#include <algorithm>
#include <array>

#include "common/integer_limits.h"
#include "common/text.h"

namespace kobu {

namespace {

constexpr std::string_view kMsgidKeyword = "\x01MSGID:";
constexpr std::string_view kIntlKeyword = "\x01INTL ";
constexpr std::string_view kFmptKeyword = "\001FMPT ";
constexpr std::string_view kFromKeyword = "FROM:";
constexpr std::string_view kReplyToKeyword = "\x01REPLYTO";
constexpr std::string_view kReplyAddrKeyword = "\x01REPLYADDR";
constexpr int kHighestAddressNumber = kHighestInteger;
constexpr std::size_t npos = std::string_view::npos;

std::string_view DigitsAt(std::string_view text, std::size_t at) {
  if (at >= text.size()) return {};
  std::size_t end = at;
  while (end < text.size() && IsDigit(text[end])) ++end;
  return text.substr(at, end - at);
}

std::size_t LineEnd(std::string_view text, std::size_t from) {
  std::size_t end = text.find_first_of("\r\n", from);
  return end == npos ? text.size() : end;
}

std::size_t SkipBlanks(std::string_view text, std::size_t from) {
  while (from < text.size() && text[from] == ' ') ++from;
  return from;
}

// The spellings of one command: its user word first, then its internal
// word; an empty spelling is never looked for.
std::vector<std::string_view> Spellings(const CommandWord& word) {
  std::vector<std::string_view> spellings;
  if (!word.user_word.empty()) spellings.push_back(word.user_word);
  if (!word.internal_word.empty()) spellings.push_back(word.internal_word);
  return spellings;
}

// Where the search for a spelling goes on after its occurrence at `pos` was
// overwritten. Without "_" in the spelling no occurrence can overlap the
// overwritten bytes, so the search resumes behind them; a spelling that
// holds "_" resumes one byte on, which also ends the loop for a spelling
// made of "_" alone (its overwrite changes nothing).
std::size_t ResumeAfter(std::string_view spelling, std::size_t pos) {
  return spelling.find('_') == npos ? pos + spelling.size() : pos + 1;
}

void Overwrite(std::span<char> body, std::size_t pos, std::size_t length) {
  std::fill_n(body.begin() + static_cast<std::ptrdiff_t>(pos), length, '_');
}

RequestRecord MakeRecord(const RequestRecord& base, int code, std::string text) {
  RequestRecord record = base;
  record.code_text = std::to_string(code);
  record.request_text = std::move(text);
  return record;
}

// How far each section command spelling has been searched already. After a
// search of the prefix [0, L) for a spelling without "_", no occurrence lies
// wholly inside it, and later overwrites (with "_") cannot make one; so a
// later, longer section needs the search only from L - length + 1 on. This
// keeps a message with many USE: sections linear in its length.
struct SectionProgress {
  std::array<std::array<std::size_t, 2>, kCommandCount> searched{};
};

std::string SectionText(int code, std::string_view section, std::size_t start,
                        std::string_view spelling) {
  switch (code) {
    case kGetCode: {
      // Up to and including the first CR, or to the end of the section; the
      // letter case stays as written.
      if (start > section.size()) return {};
      std::size_t cr = section.find('\r', start);
      std::string_view text = TrimBlanks(section.substr(start, cr == npos ? npos : cr - start + 1));
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      return std::string(text);
    }
    case kAllCode:
    case kCatCode: {
      // Up to the first CR; without one in the section the text is empty.
      if (start > section.size()) return {};
      std::size_t cr = section.find('\r', start);
      if (cr == npos) return {};
      return FoldUpper(TrimBlanks(section.substr(start, cr - start)));
    }
    default:
      return FoldUpper(spelling);
  }
}

int SearchSection(std::span<char> section, const CommandWordTable& command_words,
                  const RequestRecord& base, std::vector<RequestRecord>& records,
                  SectionProgress& progress) {
  int found = 0;
  const std::string_view text(section.data(), section.size());
  for (int code = 0; code < kCommandCount; ++code) {
    if (!kCommands[code].searched_in_use_sections) continue;
    const std::vector<std::string_view> spellings = Spellings(command_words[code]);
    for (std::size_t s = 0; s < spellings.size(); ++s) {
      const std::string_view spelling = spellings[s];
      const bool resumable = spelling.find('_') == npos;
      std::size_t& searched = progress.searched[code][s];
      std::size_t from = 0;
      if (resumable && searched >= spelling.size()) from = searched - spelling.size() + 1;
      std::size_t pos;
      while ((pos = FindFolded(text, spelling, from)) != npos) {
        ++found;
        Overwrite(section, pos, spelling.size());
        records.push_back(
            MakeRecord(base, code, SectionText(code, text, pos + spelling.size() + 1, spelling)));
        from = ResumeAfter(spelling, pos);
      }
      if (resumable) searched = std::max(searched, section.size());
    }
  }
  return found;
}

bool InAddressRange(int value) { return value >= 0 && value <= kHighestAddressNumber; }

ReplyAddress MakeReplyAddress(AddressParts parts) {
  ReplyAddress address;
  address.zone = std::move(parts.zone);
  address.net = std::move(parts.net);
  address.node = std::move(parts.node);
  address.point = std::move(parts.point);
  address.zone_value = NumericValue(address.zone);
  address.net_value = NumericValue(address.net);
  address.node_value = NumericValue(address.node);
  address.point_value = NumericValue(address.point);
  return address;
}

// The Internet address in a line: the blank-free run around its first "@",
// without one leading "'" or "<" and one trailing "'" or ">"; nothing
// without an "@".
std::optional<std::string> AddressAroundAtSign(std::string_view line) {
  const std::size_t sign = line.find('@');
  if (sign == npos) return std::nullopt;
  const std::size_t blank_before = line.rfind(' ', sign);
  const std::size_t begin = blank_before == npos ? 0 : blank_before + 1;
  const std::size_t blank_after = line.find(' ', sign);
  std::string_view address =
      line.substr(begin, (blank_after == npos ? line.size() : blank_after) - begin);
  if (!address.empty() && (address.front() == '\'' || address.front() == '<')) {
    address.remove_prefix(1);
  }
  if (!address.empty() && (address.back() == '\'' || address.back() == '>')) {
    address.remove_suffix(1);
  }
  return std::string(address);
}

// The text of the first kludge line `keyword` (with the byte 1), which a
// colon or a blank must follow: after the colon, if any, and the blanks, up
// to the line end. Nothing when there is no such line.
std::optional<std::string_view> KludgeText(std::string_view body, std::string_view keyword) {
  for (std::size_t at = FindFolded(body, keyword); at != npos;
       at = FindFolded(body, keyword, at + 1)) {
    std::size_t start = at + keyword.size();
    if (start >= body.size() || (body[start] != ':' && body[start] != ' ')) continue;
    if (body[start] == ':') ++start;
    start = SkipBlanks(body, start);
    return body.substr(start, LineEnd(body, start) - start);
  }
  return std::nullopt;
}

}  // namespace

AddressParts SplitAddressText(std::string_view text) {
  AddressParts parts;
  const std::size_t colon = text.find(':');
  if (colon == npos) return parts;
  parts.zone = std::string(DigitsAt(text, SkipBlanks(text, 0)));
  parts.net = std::string(DigitsAt(text, colon + 1));
  const std::size_t slash = text.find('/', colon + 1);
  std::string_view point = "0";
  if (slash != npos) {
    const std::string_view node = DigitsAt(text, slash + 1);
    parts.node = std::string(node);
    const std::size_t after_node = slash + 1 + node.size();
    if (after_node < text.size() && text[after_node] == '.') point = DigitsAt(text, after_node + 1);
  }
  parts.point = std::string(point);
  return parts;
}

ReplyAddress FindReplyAddress(std::string_view body, const ReplyAddressDefaults& defaults) {
  AddressParts parts;
  // A gateway's MSGID names an Internet domain, not an FTN address.
  std::optional<std::string_view> msgid_address;
  if (std::size_t at = FindFolded(body, kMsgidKeyword); at != npos) {
    // One separator after the keyword, then any further blanks; the address
    // is the word up to the next blank or line end.
    std::size_t start = SkipBlanks(body, std::min(body.size(), at + kMsgidKeyword.size() + 1));
    std::size_t end = body.find_first_of(" \r\n", start);
    std::string_view word = body.substr(start, end == npos ? npos : end - start);
    if (word.find('/') != npos) msgid_address = word;
  }
  if (msgid_address) {
    parts = SplitAddressText(*msgid_address);
  } else if (std::size_t at = FindFolded(body, kIntlKeyword); at != npos) {
    // "INTL destination origin": the origin runs to the end of the line.
    std::size_t start = at + kIntlKeyword.size();
    std::string_view line = body.substr(start, LineEnd(body, start) - start);
    std::size_t blank = line.find(' ');
    if (blank != npos) parts = SplitAddressText(line.substr(blank + 1));
  }
  if (std::size_t at = FindFolded(body, kFmptKeyword); at != npos) {
    std::string_view digits = DigitsAt(body, SkipBlanks(body, at + kFmptKeyword.size()));
    parts.point = digits.empty() ? "0" : std::string(digits);
  }

  // The tosser that stored the message knows its origin zone; only when it
  // left it 0 is the requester taken to be in our own zone.
  const std::string default_zone =
      defaults.orig_zone != 0 ? std::to_string(defaults.orig_zone) : std::string(defaults.own_zone);
  if (parts.zone.empty()) parts.zone = default_zone;
  if (parts.net.empty()) parts.net = std::to_string(defaults.orig_net);
  if (parts.node.empty()) parts.node = std::to_string(defaults.orig_node);
  if (parts.point.empty()) parts.point = "0";
  return MakeReplyAddress(std::move(parts));
}

std::string AddressText(const ReplyAddress& address) {
  return std::to_string(address.zone_value) + ":" + std::to_string(address.net_value) + "/" +
         std::to_string(address.node_value) + "." + std::to_string(address.point_value);
}

bool IsGatewayMail(std::string_view own_address_text, const ReplyAddress& address) {
  return own_address_text == kGatewayHostAddress && AddressText(address) == kInternetGatewayAddress;
}

std::optional<std::string> FindRequesterAddress(std::string_view body) {
  const std::size_t at = FindFolded(body, kFromKeyword);
  if (at == npos) return std::nullopt;
  // Skip the one separator after the colon and any blanks; the line runs to
  // its end (CR or LF) or the end of the body.
  std::size_t start = SkipBlanks(body, std::min(body.size(), at + kFromKeyword.size() + 1));
  return AddressAroundAtSign(body.substr(start, LineEnd(body, start) - start));
}

std::optional<GatewayReplyTo> FindGatewayReplyTo(std::string_view body) {
  const std::optional<std::string_view> reply_to = KludgeText(body, kReplyToKeyword);
  if (!reply_to) return std::nullopt;
  const std::size_t blank = reply_to->find(' ');
  AddressParts parts = SplitAddressText(reply_to->substr(0, blank));
  if (parts.zone.empty() || parts.net.empty() || parts.node.empty()) return std::nullopt;
  if (parts.point.empty()) parts.point = "0";
  GatewayReplyTo gateway;
  gateway.address = MakeReplyAddress(std::move(parts));
  if (blank != npos) gateway.to_name = std::string(TrimBlanks(reply_to->substr(blank + 1)));
  if (const std::optional<std::string_view> reply_addr = KludgeText(body, kReplyAddrKeyword)) {
    gateway.requester = AddressAroundAtSign(*reply_addr);
  }
  return gateway;
}

std::string MakeWorkingBody(std::string_view body) {
  std::string working(body);
  for (char& c : working) {
    if (c == '\t' || c == '\n') c = ' ';
  }
  return working;
}

int ExtractSectionCommands(std::span<char> section, const CommandWordTable& command_words,
                           const RequestRecord& base, std::vector<RequestRecord>& records) {
  SectionProgress progress;
  return SearchSection(section, command_words, base, records, progress);
}

namespace {

// Why the reply address rules the message out, or kNone.
NoRecordsReason ReplyAddressReason(const ReplyAddress& reply) {
  if (reply.net_value == 0) return NoRecordsReason::kReplyNetZero;
  if (!InAddressRange(reply.zone_value) || !InAddressRange(reply.net_value) ||
      !InAddressRange(reply.node_value) || !InAddressRange(reply.point_value)) {
    return NoRecordsReason::kAddressOutOfRange;
  }
  return NoRecordsReason::kNone;
}

// The fields every record of the message shares; the caller sets the
// database, which a USE: may change between records.
RequestRecord BaseRecord(const ExtractionInputs& inputs, const ReplyAddress& reply,
                         std::string requester_address) {
  RequestRecord base;
  base.message_number = inputs.message_number;
  base.to_name = std::string(inputs.to_name);
  base.requester_address = std::move(requester_address);
  base.from_name = std::string(inputs.from_name);
  base.zone = reply.zone_value;
  base.net = reply.net_value;
  base.node = reply.node_value;
  base.point = reply.point_value;
  base.zone_text = std::to_string(base.zone);
  base.net_text = std::to_string(base.net);
  base.node_text = std::to_string(base.node);
  base.point_text = std::to_string(base.point);
  return base;
}

// HELP and DBLIST: the first spelling found counts once. Returns the number
// of words taken.
int TakeHelpAndDbList(std::string& working, const CommandWordTable& words,
                      const RequestRecord& base, std::vector<RequestRecord>& records) {
  int taken = 0;
  for (int code : {kHelpCode, kDbListCode}) {
    for (std::string_view spelling : Spellings(words[code])) {
      std::size_t pos = FindFolded(working, spelling);
      if (pos == npos) continue;
      ++taken;
      Overwrite(working, pos, spelling.size());
      records.push_back(MakeRecord(base, code, FoldUpper(spelling)));
      break;
    }
  }
  return taken;
}

// The word a USE: at `pos` names: it starts at the second byte after the
// spelling and ends before the first blank or CR after that start; without
// one it is empty.
std::string_view UseWord(std::string_view working, std::size_t pos, std::string_view spelling) {
  const std::size_t start = pos + spelling.size() + 1;
  if (start >= working.size()) return {};
  const std::size_t end = working.find_first_of(" \r", start + 1);
  if (end == npos) return {};
  return working.substr(start, end - start);
}

// What the USE: step found: the words taken (USE: words and section
// commands) and whether there was any USE: at all.
struct UseSections {
  int taken = 0;
  bool has_use = false;
};

// USE: every occurrence; one that names a configured database selects it
// (the database of `base`) and opens its section,
// which runs from the body's start up to and including the first byte of
// the next occurrence of the same spelling. The section is searched in
// place: its overwritten words are then part of the working body, as if it
// were copied back.
UseSections TakeUseSections(std::string& working, const ExtractionInputs& inputs,
                            RequestRecord& base, std::vector<RequestRecord>& records,
                            SectionProgress& progress) {
  const CommandWordTable& words = *inputs.command_words;
  UseSections use;
  for (std::string_view spelling : Spellings(words[kUseCode])) {
    std::size_t from = 0;
    std::size_t pos;
    while ((pos = FindFolded(working, spelling, from)) != npos) {
      ++use.taken;
      use.has_use = true;
      Overwrite(working, pos, spelling.size());
      from = ResumeAfter(spelling, pos);

      const std::string_view word = UseWord(working, pos, spelling);
      const std::string wanted = FoldUpper(TrimBlanks(word));
      const std::size_t next = FindFolded(working, spelling, from);
      const std::size_t section_length =
          next == npos ? working.size() : std::min(working.size(), next + 1);

      for (std::size_t row = 0; row < inputs.database_names.size(); ++row) {
        if (FoldUpper(inputs.database_names[row]) != wanted) continue;
        base.database = ThreeDigitText(static_cast<int>(row + 1));
        records.push_back(MakeRecord(base, kUseCode, std::string(TrimBlanks(word))));
        use.taken += SearchSection(std::span<char>(working.data(), section_length), words, base,
                                   records, progress);
        break;
      }
    }
  }
  return use;
}

}  // namespace

ExtractionResult ExtractRequests(const ExtractionInputs& inputs) {
  ExtractionResult result;
  // A gateway that says where replies go is followed on any system; the
  // fixed gateway's mail is known by its address.
  const std::optional<GatewayReplyTo> gateway_reply_to = FindGatewayReplyTo(inputs.body);
  if (gateway_reply_to) {
    result.reply_address = gateway_reply_to->address;
  } else {
    result.reply_address = FindReplyAddress(
        inputs.body, {inputs.orig_zone, inputs.orig_net, inputs.orig_node, inputs.own_zone});
  }
  result.no_records_reason = ReplyAddressReason(result.reply_address);
  if (result.no_records_reason != NoRecordsReason::kNone) return result;
  result.gateway_mail =
      gateway_reply_to || IsGatewayMail(inputs.own_address_text, result.reply_address);
  std::string requester_address;
  std::string reply_to_name;
  if (result.gateway_mail) {
    std::optional<std::string> requester;
    if (gateway_reply_to) {
      requester = gateway_reply_to->requester;
      reply_to_name = gateway_reply_to->to_name;
    }
    if (!requester) requester = FindRequesterAddress(inputs.body);
    if (!requester) {
      result.no_records_reason = NoRecordsReason::kGatewayWithoutRequester;
      return result;
    }
    requester_address = std::move(*requester);
  }

  RequestRecord base = BaseRecord(inputs, result.reply_address, std::move(requester_address));
  base.reply_to_name = std::move(reply_to_name);
  base.database = std::string(kFirstDatabase);
  std::string working = MakeWorkingBody(inputs.body);
  std::vector<RequestRecord>& records = result.records;
  int instructions = TakeHelpAndDbList(working, *inputs.command_words, base, records);
  SectionProgress progress;
  const UseSections use = TakeUseSections(working, inputs, base, records, progress);
  instructions += use.taken;
  // Without USE: the whole body is one section.
  if (!use.has_use) {
    instructions += SearchSection(std::span<char>(working.data(), working.size()),
                                  *inputs.command_words, base, records, progress);
  }
  if (instructions == 0) {
    records.push_back(MakeRecord(base, kHelpCode, std::string(kNoValidInstructionText)));
  }
  return result;
}

}  // namespace kobu
