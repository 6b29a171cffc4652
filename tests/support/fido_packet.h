// FidoNet formats that the interop tests meet when they drive the real tosser:
// type-2 packets (what the tosser reads from inbound and writes to outbound)
// and stored messages (*.msg, what it tosses into the netmail directory and
// packs from it). Written for the tests alone and apart from the product's
// own message code, so that the tosser, the product and these codecs check
// one another.
//
// Type-2 packet (FTS-0001, with the "2+" capability fields of FSC-0039 and
// FSC-0048), all words little-endian:
//   header, 58 bytes:
//     0 origNode   2 destNode   4 year   6 month (0 = January)   8 day
//    10 hour      12 minute    14 second 16 baud   18 packet type (2)
//    20 origNet   22 destNet   24 product code low (1 byte)
//    25 revision major (1)     26 password (8 bytes, NUL-padded)
//    34 qOrigZone 36 qDestZone 38 auxNet  40 capability word, byte-swapped
//    42 product code high (1)  43 revision minor (1)  44 capability word
//    46 origZone  48 destZone  50 origPoint  52 destPoint  54 product data (4)
//   then packed messages, each:
//     0 message type (2)  2 origNode  4 destNode  6 origNet  8 destNet
//    10 attribute  12 cost  14 dateTime (NUL-terminated, at most 20 bytes)
//     then toUserName (at most 36), fromUserName (at most 36), subject (at
//     most 72), each NUL-terminated, and the text, NUL-terminated;
//   and at the end the word 0.
//
// Stored message: a 190-byte header, then the text (every byte to the end):
//     0 fromUserName (36)  36 toUserName (36)  72 subject (72)
//   144 dateTime (20)  164 timesRead  166 destNode  168 origNode  170 cost
//   172 origNet  174 destNet  176 destZone  178 origZone  180 destPoint
//   182 origPoint  184 replyTo  186 attribute  188 nextReply
//   Text fields are NUL-padded; a value that fills its field has no NUL.
#ifndef KOBU_TESTS_SUPPORT_FIDO_PACKET_H_
#define KOBU_TESTS_SUPPORT_FIDO_PACKET_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kobu::testing {

inline constexpr std::size_t kPacketHeaderSize = 58;
inline constexpr std::size_t kPackedMessageFixedSize = 14;  // type word to cost
inline constexpr std::size_t kPackedDateTimeMax = 20;
inline constexpr std::size_t kPackedNameMax = 36;
inline constexpr std::size_t kPackedSubjectMax = 72;
inline constexpr std::size_t kStoredHeaderSize = 190;
static_assert(kStoredHeaderSize == 36 + 36 + 72 + 20 + 13 * 2);

// Attribute bits of stored and packed messages (FTS-0001).
inline constexpr int kAttributePrivate = 0x0001;
inline constexpr int kAttributeCrash = 0x0002;
inline constexpr int kAttributeReceived = 0x0004;
inline constexpr int kAttributeSent = 0x0008;
inline constexpr int kAttributeKillSent = 0x0080;
inline constexpr int kAttributeLocal = 0x0100;

struct FidoAddress {
  int zone = 0;
  int net = 0;
  int node = 0;
  int point = 0;

  // "zone:net/node.point", the point always written.
  std::string Text() const;
  friend bool operator==(const FidoAddress&, const FidoAddress&) = default;
};
std::ostream& operator<<(std::ostream& out, const FidoAddress& address);

// Reads "zone:net/node", optionally followed by ".point" and by "@domain";
// nothing for any other text (a missing part, a non-digit, a number above
// 65535, text left over).
std::optional<FidoAddress> ParseFidoAddress(std::string_view text);

// A message text taken apart into lines. Lines end with CR; a LF directly
// after a CR belongs to that line end (so CR LF and CR alone read the same),
// a LF anywhere else stays in the line. A last line without CR counts when
// it is not empty. Reading stops at the first NUL.
struct MessageLines {
  std::vector<std::string> kludges;  // lines that begin with byte 1, without it
  std::vector<std::string> text;     // every other line
};
MessageLines SplitMessageLines(std::string_view text);

// The value of the first kludge whose keyword is `keyword` (compared folded
// to upper case): the text after the keyword and one following ':' or
// blank, with further leading blanks removed. Nothing when there is none.
std::optional<std::string> KludgeValue(const std::vector<std::string>& kludges,
                                       std::string_view keyword);

struct PacketHeader {
  FidoAddress orig;  // zone and point from the 2+ fields when valid, else
  FidoAddress dest;  // the zone from qOrigZone/qDestZone and point 0
  int year = 0;
  int month = 0;  // 0 = January, as stored
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int baud = 0;
  int packet_type = 0;
  std::string password;  // up to its first NUL
  int capability_word = 0;
  bool type_2_plus = false;  // capability word matches its swapped copy, bit 0 set
};

struct PackedMessage {
  int orig_node = 0;
  int dest_node = 0;
  int orig_net = 0;
  int dest_net = 0;
  int attribute = 0;
  int cost = 0;
  std::string date_time;
  std::string to_user_name;
  std::string from_user_name;
  std::string subject;
  std::string text;  // the raw text, without its NUL terminator
  MessageLines lines;

  // Kludge values as found (nothing when absent).
  std::optional<std::string> intl;  // "dest orig", e.g. "2:250/99.3 2:250/101.0 "
  std::optional<std::string> topt;
  std::optional<std::string> fmpt;
  std::optional<std::string> msgid;  // "address serial"
  // The two addresses of the INTL line, when it holds two readable ones.
  std::optional<FidoAddress> intl_destination;
  std::optional<FidoAddress> intl_origin;

  // Where the message goes and comes from, read the way a tosser reads it:
  // zone from the INTL line (else the packet's zone), net and node from the
  // packed header, point from TOPT / FMPT (else 0). The point written inside
  // the INTL line is not used, just as the tosser does not use it.
  FidoAddress destination;
  FidoAddress origin;
};

struct Packet {
  PacketHeader header;
  std::vector<PackedMessage> messages;
};

struct PacketDecodeResult {
  Packet packet;      // everything decoded up to an error
  std::string error;  // empty when the whole packet was well formed
  bool ok() const { return error.empty(); }
};

// Decodes a whole packet file. Never reads outside `bytes`; a packet that is
// cut short, has another message type than 2, a string without its NUL
// within its limit or no end word gives an error text.
PacketDecodeResult DecodePacket(std::string_view bytes);

// A stored message header with its text. Text fields hold the bytes before
// the first NUL of their field when decoded, and are NUL-padded (or cut) to
// their field when encoded.
struct StoredMessage {
  std::string from_user_name;
  std::string to_user_name;
  std::string subject;
  std::string date_time;
  int times_read = 0;
  int dest_node = 0;
  int orig_node = 0;
  int cost = 0;
  int orig_net = 0;
  int dest_net = 0;
  int dest_zone = 0;
  int orig_zone = 0;
  int dest_point = 0;
  int orig_point = 0;
  int reply_to = 0;
  int attribute = 0;
  int next_reply = 0;
  std::string body;  // every byte after the header, unchanged
};

// The file bytes of a stored message: the 190-byte header, then `body`.
std::string EncodeStoredMessage(const StoredMessage& message);
// Nothing when `bytes` is shorter than the header.
std::optional<StoredMessage> DecodeStoredMessage(std::string_view bytes);

// What the tosser left in an outbound directory (searched with its
// subdirectories, such as the point directories "*.pnt"). Netmail packets
// stand as Binkley-style "*.out" files (".cut", ".dut", ".hut", ".iut" for
// the other flavours) or as "*.pkt" files named in a flow file; bundles
// (ArcMail "*.mo0" to "*.su9" and the like, named in a flow file) cannot be
// read without their packer and are listed apart. Each list is sorted.
struct OutboundFiles {
  std::vector<std::filesystem::path> packets;
  std::vector<std::filesystem::path> bundles;
  std::vector<std::filesystem::path> flow_files;
  std::vector<std::filesystem::path> others;
};
OutboundFiles FindOutboundFiles(const std::filesystem::path& outbound);

// Every message of every packet in `outbound`, in file order; the decode
// problems (and any bundle, which cannot be read) are added to `problems`.
std::vector<PackedMessage> ReadOutboundMessages(const std::filesystem::path& outbound,
                                                std::vector<std::string>& problems);

}  // namespace kobu::testing

#endif  // KOBU_TESTS_SUPPORT_FIDO_PACKET_H_
