// A stored message as the netmail scan takes it: the 190-byte header is
// decoded (and must survive encoding and the Received mark unchanged), then
// the body goes through request extraction with the names and origin of
// that header. Three header bits pick the variant of the run: the sysop's
// own command words besides the internal ones, and this system as the
// Internet gateway host. Every record found must travel through the work
// file. A file shorter than a header is no stored message: its bytes are
// read as a header padded with NUL bytes and then as the body alone.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/stored_message.h"
#include "common/text.h"
#include "fuzz_check.h"
#include "processor/command_words.h"
#include "processor/request_extraction.h"
#include "processor/request_record.h"
#include "record_check.h"

namespace {

constexpr int kMessageNumber = 17;
const std::string kDatabaseNames[] = {"MAIN", "DESSERTS", "main"};
constexpr std::string_view kOwnAddressText = "(2:250/10.0)";
// Sysop words, one of them with the "_" that taken words are overwritten
// with, and one the prefix of another.
constexpr std::array<std::string_view, kobu::kCommandCount> kSysopWords = {
    "HILFE", "LISTE", "NIMM:", "HOLE:", "ALLE:", "KAT_", "TITEL", "TITELKATEGORIEN"};
// A word for each command: a short list would leave the last ones empty.
static_assert(std::none_of(kSysopWords.begin(), kSysopWords.end(),
                           [](std::string_view word) { return word.empty(); }));

constexpr std::uint16_t kSysopWordsBit = 0x4000;
constexpr std::uint16_t kGatewayHostBit = 0x2000;

bool SameHeader(const kobu::MessageHeader& a, const kobu::MessageHeader& b) {
  return a.from_user_name == b.from_user_name && a.to_user_name == b.to_user_name &&
         a.subject == b.subject && a.date_time == b.date_time && a.times_read == b.times_read &&
         a.dest_node == b.dest_node && a.orig_node == b.orig_node && a.cost == b.cost &&
         a.orig_net == b.orig_net && a.dest_net == b.dest_net && a.dest_zone == b.dest_zone &&
         a.orig_zone == b.orig_zone && a.dest_point == b.dest_point &&
         a.orig_point == b.orig_point && a.reply_to == b.reply_to && a.attribute == b.attribute &&
         a.next_reply == b.next_reply;
}

void CheckTextField(const std::string& text, std::size_t width) {
  KOBU_FUZZ_CHECK(text.size() <= width);
  KOBU_FUZZ_CHECK(text.find('\0') == std::string::npos);
}

kobu::MessageHeader CheckHeader(const kobu::MessageHeaderBytes& bytes) {
  const kobu::MessageHeader header = kobu::DecodeMessageHeader(bytes);
  CheckTextField(header.from_user_name, kobu::kUserNameSize);
  CheckTextField(header.to_user_name, kobu::kUserNameSize);
  CheckTextField(header.subject, kobu::kSubjectSize);
  CheckTextField(header.date_time, kobu::kDateTimeSize);

  KOBU_FUZZ_CHECK(SameHeader(kobu::DecodeMessageHeader(kobu::EncodeMessageHeader(header)), header));

  kobu::MessageHeaderBytes marked = bytes;
  kobu::SetReceivedBit(marked);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != kobu::kAttributeOffset) KOBU_FUZZ_CHECK(marked[i] == bytes[i]);
  }
  const kobu::MessageHeader marked_header = kobu::DecodeMessageHeader(marked);
  KOBU_FUZZ_CHECK(marked_header.received());
  KOBU_FUZZ_CHECK(marked_header.attribute == (header.attribute | kobu::kAttributeReceived));
  return header;
}

void CheckExtraction(const kobu::MessageHeader& header, std::string_view body) {
  kobu::CommandWordTable words = kobu::MakeCommandWordTable();
  if (header.attribute & kSysopWordsBit) {
    for (int i = 0; i < kobu::kCommandCount; ++i) words[i].user_word = std::string(kSysopWords[i]);
  }
  const std::string to_name = kobu::FoldUpper(header.to_user_name);
  const std::string from_name = kobu::FoldUpper(header.from_user_name);
  kobu::ExtractionInputs inputs;
  inputs.message_number = kMessageNumber;
  inputs.to_name = to_name;
  inputs.from_name = from_name;
  inputs.orig_zone = header.orig_zone;
  inputs.orig_net = header.orig_net;
  inputs.orig_node = header.orig_node;
  inputs.body = body;
  inputs.command_words = &words;
  inputs.database_names = kDatabaseNames;
  inputs.own_zone = "2";
  inputs.own_address_text =
      (header.attribute & kGatewayHostBit) ? kobu::kGatewayHostAddress : kOwnAddressText;
  const kobu::ExtractionResult result = kobu::ExtractRequests(inputs);

  if (result.no_records_reason != kobu::NoRecordsReason::kNone) {
    KOBU_FUZZ_CHECK(result.records.empty());
    return;
  }
  // Every record takes a word of the body of its own (HELP and DBLIST
  // once), or is the one help reply to a message without any command; a
  // USE: of a database not configured counts as a command without a record.
  KOBU_FUZZ_CHECK(result.records.size() <= body.size() + 2);
  const kobu::ReplyAddress& reply = result.reply_address;
  for (int value : {reply.zone_value, reply.net_value, reply.node_value, reply.point_value}) {
    KOBU_FUZZ_CHECK(value >= 0 && value <= 32767);
  }
  KOBU_FUZZ_CHECK(reply.net_value != 0);
  for (const kobu::RequestRecord& record : result.records) {
    KOBU_FUZZ_CHECK(record.message_number == kMessageNumber);
    KOBU_FUZZ_CHECK(record.database.size() == 3);
    KOBU_FUZZ_CHECK(record.code_text.size() == 1 && record.code_text[0] >= '0' &&
                    record.code_text[0] <= '7');
    KOBU_FUZZ_CHECK(record.to_name == to_name && record.from_name == from_name);
    KOBU_FUZZ_CHECK(record.zone == reply.zone_value && record.net == reply.net_value &&
                    record.node == reply.node_value && record.point == reply.point_value);
    if (result.gateway_mail) {
      KOBU_FUZZ_CHECK(record.requester_address.find('@') != std::string::npos);
      // The work file tells the address from the gateway's to-name by the
      // first blank.
      KOBU_FUZZ_CHECK(record.requester_address.find(' ') == std::string::npos);
    } else {
      KOBU_FUZZ_CHECK(record.requester_address.empty() && record.reply_to_name.empty());
    }
    kobu::fuzz::CheckRecordTravels(record);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kobu::MessageHeaderBytes bytes{};
  const std::size_t header_size = std::min(size, kobu::kMessageHeaderSize);
  std::copy_n(data, header_size, bytes.begin());
  const kobu::MessageHeader header = CheckHeader(bytes);
  const std::string_view body = kobu::fuzz::AsText(data + header_size, size - header_size);
  CheckExtraction(header, size < kobu::kMessageHeaderSize ? kobu::fuzz::AsText(data, size) : body);
  return 0;
}
