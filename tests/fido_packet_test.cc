// The packet and stored-message codecs of the interop tests, on bytes built
// here from the published layouts, so that a fault in them cannot make the
// interop tests pass against the real tosser.
#include "support/fido_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace kobu::testing {
namespace {

// Appends the low 16 bits, low byte first: 250 becomes FA 00 and 65535 becomes FF FF.
void PutWord(std::string& out, int value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void PutString(std::string& out, std::string_view text) {
  out.append(text);
  out.push_back('\0');
}

// The defaults describe a valid type 2+ header from 2:250/101 to 2:250/99, so a test changes only
// the fields it is about. The swapped capability is the same word with its bytes exchanged; a
// decoder trusts the zone and point fields only if the two agree.
struct HeaderFields {
  int orig_node = 101, dest_node = 99, orig_net = 250, dest_net = 250;
  int q_orig_zone = 2, q_dest_zone = 2, aux_net = 0;
  int orig_zone = 2, dest_zone = 2, orig_point = 0, dest_point = 0;
  int capability = 0x0001;
  int swapped_capability = 0x0100;
  int packet_type = 2;
};

// The order of the calls is the layout, so none may be moved. The size adds up to 58: 12 words, 2
// bytes, 8 of password, 4 words, 2 bytes, 5 words and 4 bytes of product data.
std::string PacketHeaderBytes(const HeaderFields& h) {
  std::string out;
  PutWord(out, h.orig_node);
  PutWord(out, h.dest_node);
  PutWord(out, 1996);  // year
  PutWord(out, 2);     // month: March
  PutWord(out, 7);     // day
  PutWord(out, 9);     // hour
  PutWord(out, 5);     // minute
  PutWord(out, 3);     // second
  PutWord(out, 0);     // baud
  PutWord(out, h.packet_type);
  PutWord(out, h.orig_net);
  PutWord(out, h.dest_net);
  out.push_back('\xFE');  // product code low
  out.push_back('\x01');  // revision major
  // The length is given because the field is always eight bytes; without it the string would end
  // at the first NUL and shift all later fields by two.
  out.append(std::string("SECRET\0\0", 8));
  PutWord(out, h.q_orig_zone);
  PutWord(out, h.q_dest_zone);
  PutWord(out, h.aux_net);
  PutWord(out, h.swapped_capability);
  out.push_back('\0');    // product code high
  out.push_back('\x07');  // revision minor
  PutWord(out, h.capability);
  PutWord(out, h.orig_zone);
  PutWord(out, h.dest_zone);
  PutWord(out, h.orig_point);
  PutWord(out, h.dest_point);
  out.append(4, '\0');  // product data
  return out;
}

// Both nets are fixed at 250. These fields have no room for a zone or point, so a decoder takes
// them from the kludge lines or from the packet header.
std::string PackedMessageBytes(int orig_node, int dest_node, int attribute, std::string_view to,
                               std::string_view from, std::string_view subject,
                               std::string_view text) {
  std::string out;
  PutWord(out, 2);
  PutWord(out, orig_node);
  PutWord(out, dest_node);
  PutWord(out, 250);  // origNet
  PutWord(out, 250);  // destNet
  PutWord(out, attribute);
  PutWord(out, 0);  // cost
  // The date is 19 characters, so it takes 20 bytes with its NUL.
  PutString(out, "07 Mar 96  09:05:03");
  PutString(out, to);
  PutString(out, from);
  PutString(out, subject);
  PutString(out, text);
  return out;
}

// INTL names the destination first and then the origin. The blank before its line end is
// deliberate: the raw value has to keep it and the addresses must still parse.
const std::string_view kReplyText =
    "\x01INTL 2:250/99.3 2:250/101.0 \r\n"
    "\x01MSGID: 2:250/101 3f0a9c1e\r\n"
    "\x01TOPT 3\r\n"
    "Line one\r\nLine two\r\n";

// The first message has kludges and CR LF line ends, the second has neither, so one packet covers
// both ways to find the addresses and to split lines.
std::string TwoMessagePacket() {
  std::string bytes = PacketHeaderBytes({});
  bytes += PackedMessageBytes(101, 99, 0x0001, "JOHN SMITH", "KOBUSERVE", "KOBUSERVE - HELP!",
                              kReplyText);
  bytes +=
      PackedMessageBytes(101, 99, 0x0001, "Sysop", "KOBUSERVE", "plain", "No kludges\rat all\r");
  // A zero word where the next message type would stand ends the packet.
  PutWord(bytes, 0);
  return bytes;
}

TEST(FidoPacketTest, HeaderIsFiftyEightBytes) {
  EXPECT_EQ(PacketHeaderBytes({}).size(), kPacketHeaderSize);
}

// The whole input has to match. A missing point means 0 and a domain after @ is accepted and
// dropped, but a dot or an @ with nothing behind it is refused. Numbers end at 16 bits: zone 65535
// passes, 65536 does not.
TEST(FidoPacketTest, ParsesAddresses) {
  const struct {
    const char* input;
    bool ok;
    FidoAddress expected;
  } kCases[] = {
      {"2:250/99.3", true, {2, 250, 99, 3}},
      {"2:250/101", true, {2, 250, 101, 0}},
      {"2:250/101.0", true, {2, 250, 101, 0}},
      {"9:990/5@fidonet", true, {9, 990, 5, 0}},
      {"9:990/5.1@fidonet", true, {9, 990, 5, 1}},
      {"65535:0/0", true, {65535, 0, 0, 0}},
      {"65536:1/1", false, {}},
      {"250/99", false, {}},
      {"2:250", false, {}},
      {"2:250/", false, {}},
      {"2:250/99.", false, {}},
      {"2:250/99 ", false, {}},
      {"2:250/99x", false, {}},
      {"2:250/99@", false, {}},
      {"", false, {}},
  };
  for (const auto& c : kCases) {
    std::optional<FidoAddress> parsed = ParseFidoAddress(c.input);
    // Stops the test on a mismatch, so the address below is not read from an empty optional.
    ASSERT_EQ(parsed.has_value(), c.ok) << c.input;
    if (c.ok) {
      EXPECT_EQ(*parsed, c.expected) << c.input;
    }
  }
}

TEST(FidoPacketTest, SplitsLinesAtCrWithOrWithoutLf) {
  // A line feed is dropped only right after a CR, so "a\nb" stays one line. An empty line in the
  // middle is kept, a final CR adds none, and a NUL ends the text. The 01 byte is split from FMPT
  // in the literals because F is a hex digit and would be read as part of the escape.
  const struct {
    std::string_view input;
    std::vector<std::string> kludges;
    std::vector<std::string> text;
  } kCases[] = {
      {"\x01"
       "FMPT 3\rHELP\r",
       {"FMPT 3"},
       {"HELP"}},
      {"\x01"
       "FMPT 3\r\nHELP\r\n",
       {"FMPT 3"},
       {"HELP"}},
      {"one\r\rthree", {}, {"one", "", "three"}},
      {"a\nb\rc\r", {}, {"a\nb", "c"}},
      {std::string_view("kept\r\0lost\r", 11), {}, {"kept"}},
      {"", {}, {}},
      {"\x01", {""}, {}},
  };
  for (const auto& c : kCases) {
    MessageLines lines = SplitMessageLines(c.input);
    EXPECT_EQ(lines.kludges, c.kludges) << c.input;
    EXPECT_EQ(lines.text, c.text) << c.input;
  }
}

// The keyword has to match as a whole: TOPTX stands before TOPT in the list and must not answer
// for it. Case is ignored on both sides, and the colon and the blanks before the value are
// skipped, so "TOPT  3" gives "3".
TEST(FidoPacketTest, FindsKludgeValuesByFoldedKeyword) {
  const std::vector<std::string> kludges = {"MSGID: 2:250/99.3 2b298800", "intl 2:250/101 2:250/99",
                                            "TOPTX 9", "TOPT  3", "Via 2:250/101 @2026"};
  EXPECT_EQ(KludgeValue(kludges, "MSGID"), "2:250/99.3 2b298800");
  EXPECT_EQ(KludgeValue(kludges, "INTL"), "2:250/101 2:250/99");
  EXPECT_EQ(KludgeValue(kludges, "topt"), "3");
  EXPECT_EQ(KludgeValue(kludges, "VIA"), "2:250/101 @2026");
  EXPECT_FALSE(KludgeValue(kludges, "FMPT").has_value());
}

TEST(FidoPacketTest, DecodesATwoPlusPacketWithTwoMessages) {
  PacketDecodeResult decoded = DecodePacket(TwoMessagePacket());
  ASSERT_TRUE(decoded.ok()) << decoded.error;
  const PacketHeader& header = decoded.packet.header;
  EXPECT_TRUE(header.type_2_plus);
  EXPECT_EQ(header.orig, (FidoAddress{2, 250, 101, 0}));
  EXPECT_EQ(header.dest, (FidoAddress{2, 250, 99, 0}));
  EXPECT_EQ(header.year, 1996);
  // Months count from 0 in the header, and the decoder passes the number on unchanged: 2 is March.
  EXPECT_EQ(header.month, 2);
  EXPECT_EQ(header.day, 7);
  EXPECT_EQ(header.second, 3);
  EXPECT_EQ(header.password, "SECRET");
  // The messages are indexed below, so a wrong count has to stop the test here.
  ASSERT_EQ(decoded.packet.messages.size(), 2u);

  const PackedMessage& reply = decoded.packet.messages[0];
  EXPECT_EQ(reply.to_user_name, "JOHN SMITH");
  EXPECT_EQ(reply.from_user_name, "KOBUSERVE");
  EXPECT_EQ(reply.subject, "KOBUSERVE - HELP!");
  EXPECT_EQ(reply.date_time, "07 Mar 96  09:05:03");
  EXPECT_EQ(reply.attribute, 1);
  // The raw text keeps its kludge lines and line ends; the split form in lines leaves them out.
  EXPECT_EQ(reply.text, kReplyText);
  EXPECT_EQ(reply.intl, "2:250/99.3 2:250/101.0 ");
  EXPECT_EQ(reply.intl_destination, (FidoAddress{2, 250, 99, 3}));
  EXPECT_EQ(reply.intl_origin, (FidoAddress{2, 250, 101, 0}));
  EXPECT_EQ(reply.topt, "3");
  EXPECT_EQ(reply.msgid, "2:250/101 3f0a9c1e");
  EXPECT_FALSE(reply.fmpt.has_value());
  // The header fields give only net 250 and node 99; the zone and point 3 come from the kludges.
  EXPECT_EQ(reply.destination, (FidoAddress{2, 250, 99, 3}));
  EXPECT_EQ(reply.origin, (FidoAddress{2, 250, 101, 0}));
  EXPECT_EQ(reply.lines.text, (std::vector<std::string>{"Line one", "Line two"}));

  const PackedMessage& plain = decoded.packet.messages[1];
  EXPECT_EQ(plain.to_user_name, "Sysop");
  EXPECT_FALSE(plain.intl.has_value());
  EXPECT_FALSE(plain.intl_destination.has_value());
  // No INTL and no TOPT: the packet's zone and point 0.
  EXPECT_EQ(plain.destination, (FidoAddress{2, 250, 99, 0}));
  EXPECT_EQ(plain.lines.text, (std::vector<std::string>{"No kludges", "at all"}));
}

// The capability word and its swapped copy decide which fields count. If they match, zones and
// points come from the later fields; if not, the packet is plain type 2.
TEST(FidoPacketTest, ReadsZonesAndPointsByTheCapabilityWord) {
  const struct {
    const char* label;
    HeaderFields fields;
    bool two_plus;
    FidoAddress orig;
    FidoAddress dest;
  } kCases[] = {
      {"2+ from a point",
       [] {
         HeaderFields h;
         h.orig_node = 99;
         h.dest_node = 101;
         h.orig_point = 3;
         return h;
       }(),
       true,
       {2, 250, 99, 3},
       {2, 250, 101, 0}},
      {"2+ point with net 65535 names its net in auxNet",
       [] {
         HeaderFields h;
         // Net 65535 together with a point is a marker, not a net: the real one, 250, is taken
         // from the auxiliary field.
         h.orig_net = 0xFFFF;
         h.aux_net = 250;
         h.orig_point = 3;
         return h;
       }(),
       true,
       {2, 250, 101, 3},
       {2, 250, 99, 0}},
      {"copy does not match: plain type 2, zones from the q fields",
       [] {
         HeaderFields h;
         // Zero is not the swapped form of 0001, so the zones become 1 and 3 from the q fields
         // instead of 2, and the origin point 3 is ignored.
         h.swapped_capability = 0;
         h.q_orig_zone = 1;
         h.q_dest_zone = 3;
         h.orig_point = 3;
         return h;
       }(),
       false,
       {1, 250, 101, 0},
       {3, 250, 99, 0}},
  };
  for (const auto& c : kCases) {
    std::string bytes = PacketHeaderBytes(c.fields);
    // The end word directly after the header makes a valid packet without messages.
    PutWord(bytes, 0);
    PacketDecodeResult decoded = DecodePacket(bytes);
    ASSERT_TRUE(decoded.ok()) << c.label << ": " << decoded.error;
    EXPECT_EQ(decoded.packet.header.type_2_plus, c.two_plus) << c.label;
    EXPECT_EQ(decoded.packet.header.orig, c.orig) << c.label;
    EXPECT_EQ(decoded.packet.header.dest, c.dest) << c.label;
    EXPECT_TRUE(decoded.packet.messages.empty()) << c.label;
  }
}

TEST(FidoPacketTest, RejectsMalformedPackets) {
  // A name may take 36 bytes including its NUL, so 36 letters are one too many and 35, tested
  // below, are the longest accepted.
  std::string too_long_name = PacketHeaderBytes({});
  too_long_name += PackedMessageBytes(1, 2, 0, std::string(36, 'x'), "f", "s", "t");
  PutWord(too_long_name, 0);
  std::string wrong_type = PacketHeaderBytes({});
  // This word stands where a message type is expected, and only 2, or 0 for the end, is valid
  // there.
  PutWord(wrong_type, 3);
  HeaderFields type_three;
  type_three.packet_type = 3;
  std::string old_type = PacketHeaderBytes(type_three);
  PutWord(old_type, 0);
  std::string longest_name = PacketHeaderBytes({});
  longest_name += PackedMessageBytes(1, 2, 0, std::string(35, 'x'), "f", "s", "t");
  PutWord(longest_name, 0);

  const struct {
    const char* label;
    std::string bytes;
    bool ok;
  } kCases[] = {
      {"name of 36 bytes before its NUL", too_long_name, false},
      {"name of 35 bytes", longest_name, true},
      {"message type 3", wrong_type, false},
      {"packet type 3", old_type, false},
      {"no end word", TwoMessagePacket().substr(0, TwoMessagePacket().size() - 2), false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DecodePacket(c.bytes).ok(), c.ok) << c.label << ": " << DecodePacket(c.bytes).error;
  }
}

// Even a cut exactly between two messages is an error, because the end word is then missing.
TEST(FidoPacketTest, EveryCutOfAPacketIsAnErrorNotACrash) {
  const std::string bytes = TwoMessagePacket();
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    PacketDecodeResult decoded = DecodePacket(std::string_view(bytes).substr(0, length));
    EXPECT_FALSE(decoded.ok()) << length;
    EXPECT_LE(decoded.packet.messages.size(), 2u) << length;
  }
  // The first message is whole once its text's NUL is in.
  std::size_t first_end =
      kPacketHeaderSize +
      PackedMessageBytes(101, 99, 1, "JOHN SMITH", "KOBUSERVE", "KOBUSERVE - HELP!", kReplyText)
          .size();
  // A failed decode still returns the messages completed before the error.
  EXPECT_EQ(DecodePacket(std::string_view(bytes).substr(0, first_end)).packet.messages.size(), 1u);
}

// Fields that could be mixed up get different values, such as points 3 and 7, so two exchanged
// offsets show. Several words have two different bytes to fix the byte order: 0x0102 must be
// stored as 02 01.
TEST(FidoPacketTest, StoredMessageFieldsStandAtTheirOffsets) {
  StoredMessage message;
  message.from_user_name = "KOBUSERVE";
  message.to_user_name = std::string(40, 'J');  // cut to 36, no NUL
  message.subject = "KOBUSERVE - HELP!";
  message.date_time = "07 Mar 96  09:05:03";
  message.times_read = 0x0102;
  message.dest_node = 99;
  message.orig_node = 101;
  message.cost = 29;
  message.orig_net = 250;
  message.dest_net = 0xFFFF;
  message.dest_zone = 2;
  message.orig_zone = 3;
  message.dest_point = 3;
  message.orig_point = 7;
  message.reply_to = 0x1234;
  message.attribute = 0x0181;
  message.next_reply = 0x00FF;
  message.body = std::string("text\r\0", 6);
  std::string bytes = EncodeStoredMessage(message);

  // The three names take 36, 36 and 72 bytes and the date 20, so the 13 words start at 164 and the
  // body at 190.
  ASSERT_EQ(bytes.size(), kStoredHeaderSize + 6);
  EXPECT_EQ(bytes.substr(0, 10), std::string("KOBUSERVE\0", 10));
  EXPECT_EQ(bytes.substr(36, 36), std::string(36, 'J'));
  EXPECT_EQ(bytes.substr(72, 18), std::string("KOBUSERVE - HELP!\0", 18));
  EXPECT_EQ(bytes.substr(144, 20), std::string("07 Mar 96  09:05:03\0", 20));
  const struct {
    std::size_t offset;
    unsigned char low, high;
  } kWords[] = {{164, 0x02, 0x01}, {166, 99, 0},      {168, 101, 0}, {170, 29, 0}, {172, 250, 0},
                {174, 0xFF, 0xFF}, {176, 2, 0},       {178, 3, 0},   {180, 3, 0},  {182, 7, 0},
                {184, 0x34, 0x12}, {186, 0x81, 0x01}, {188, 0xFF, 0}};
  for (const auto& w : kWords) {
    // Plain char may be signed, and FF would then compare as -1 instead of 255.
    EXPECT_EQ(static_cast<unsigned char>(bytes[w.offset]), w.low) << w.offset;
    EXPECT_EQ(static_cast<unsigned char>(bytes[w.offset + 1]), w.high) << w.offset;
  }
  EXPECT_EQ(bytes.substr(190), std::string("text\r\0", 6));

  std::optional<StoredMessage> decoded = DecodeStoredMessage(bytes);
  ASSERT_TRUE(decoded.has_value());
  // The stored name fills its field without a NUL, so decoding has to stop at the field's end and
  // not run into the subject.
  EXPECT_EQ(decoded->to_user_name, std::string(36, 'J'));
  EXPECT_EQ(decoded->dest_net, 0xFFFF);
  EXPECT_EQ(decoded->reply_to, 0x1234);
  EXPECT_EQ(decoded->attribute, 0x0181);
  EXPECT_EQ(decoded->body, message.body);
}

TEST(FidoPacketTest, StoredNamesEndAtTheirFirstNul) {
  // The filler has no NUL, so a field left untouched has to decode to its full width, as the 36
  // bytes of the second name do.
  std::string bytes(kStoredHeaderSize, '\x55');  // leftover bytes everywhere
  bytes.replace(0, 11, std::string("John Smith\0", 11));
  bytes[72] = '\0';  // empty subject followed by garbage
  std::optional<StoredMessage> decoded = DecodeStoredMessage(bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->from_user_name, "John Smith");
  EXPECT_EQ(decoded->to_user_name, std::string(36, '\x55'));
  EXPECT_EQ(decoded->subject, "");
  EXPECT_TRUE(decoded->body.empty());
  // One byte less than the header gives no message, while exactly the header is a message with an
  // empty body.
  EXPECT_FALSE(DecodeStoredMessage(bytes.substr(0, kStoredHeaderSize - 1)).has_value());
}

// Files are sorted by their extension in any case, CUT included, and a point directory is searched
// too. The files in "packets" lie outside the outbound and are found only through the flow file.
// Its lines may start with ^ or # and end with or without CR, and an entry whose file does not
// exist is left out.
TEST(FidoPacketTest, FindsPacketsFlowFilesAndBundlesInAnOutbound) {
  ScopedTempDir dir;
  dir.Write("outbound/00fa0063.out", "p");
  dir.Write("outbound/00fa0063.pnt/00000003.CUT", "p");
  dir.Write("outbound/00fa0063.bsy", "");
  dir.Write("packets/1a2b3c4d.pkt", "p");
  dir.Write("packets/1a2b3c4d.mo0", "b");
  dir.Write("outbound/00fa0063.flo", "^" + (dir / "packets/1a2b3c4d.pkt").string() + "\r\n" + "#" +
                                         (dir / "packets/1a2b3c4d.mo0").string() + "\n" +
                                         (dir / "packets/missing.pkt").string() + "\n");
  dir.Write("outbound/00fa0064.tu1", "b");

  OutboundFiles found = FindOutboundFiles(dir / "outbound");
  EXPECT_EQ(found.packets,
            (std::vector<std::filesystem::path>{dir / "outbound/00fa0063.out",
                                                dir / "outbound/00fa0063.pnt/00000003.CUT",
                                                dir / "packets/1a2b3c4d.pkt"}));
  EXPECT_EQ(found.bundles, (std::vector<std::filesystem::path>{dir / "outbound/00fa0064.tu1",
                                                               dir / "packets/1a2b3c4d.mo0"}));
  EXPECT_EQ(found.flow_files, std::vector<std::filesystem::path>{dir / "outbound/00fa0063.flo"});
  EXPECT_EQ(found.others, std::vector<std::filesystem::path>{dir / "outbound/00fa0063.bsy"});
}

TEST(FidoPacketTest, ReadsEveryMessageOfEveryOutboundPacket) {
  ScopedTempDir dir;
  dir.Write("outbound/00fa0063.out", TwoMessagePacket());
  // Seventy bytes are the header and 12 of the 14 bytes before the first message's date, so this
  // packet yields no message.
  dir.Write("outbound/00fa0064.out", TwoMessagePacket().substr(0, 70));
  std::vector<std::string> problems;
  std::vector<PackedMessage> messages = ReadOutboundMessages(dir / "outbound", problems);
  EXPECT_EQ(messages.size(), 2u);
  // The damaged packet adds one problem that names its file, and the two messages of the other
  // packet are still returned.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("00fa0064.out"), std::string::npos) << problems[0];
}

}  // namespace
}  // namespace kobu::testing
