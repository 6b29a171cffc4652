// Request extraction: turns one request message, just taken by the netmail
// scan, into the request records of the work file. It works out where the
// answer must go (the reply address from the header and the MSGID, INTL and
// FMPT kludge lines), recognises mail that came through an Internet gateway
// (by the REPLYTO kludge the gateway wrote, or at the fixed gateway address)
// and takes the requester's Internet address from it, and finds
// every command word in the text. Commands are free text: a word counts
// wherever it stands, in any letter case, also inside a longer word, a
// kludge line or the Origin line. Everything here works on memory.
#ifndef KOBU_PROCESSOR_REQUEST_EXTRACTION_H_
#define KOBU_PROCESSOR_REQUEST_EXTRACTION_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "processor/command_words.h"
#include "processor/request_record.h"

namespace kobu {

// Gateway handling happens only on the system whose own address text is
// `kGatewayHostAddress`; there, mail whose reply address is
// `kInternetGatewayAddress` came in from the Internet through the gateway
// program, and its answer goes back through the gateway to the address in
// its "FROM:" line. The values are our choice, fixed in the program: a
// FidoNet host at 2:2/20 whose gateway program runs as its point 1.
inline constexpr std::string_view kGatewayHostAddress = "(2:2/20.0)";
inline constexpr std::string_view kInternetGatewayAddress = "2:2/20.1";

// The address the answer goes to: the decimal texts of its four parts and
// their numeric values.
struct ReplyAddress {
  std::string zone;
  std::string net;
  std::string node;
  std::string point;
  int zone_value = 0;
  int net_value = 0;
  int node_value = 0;
  int point_value = 0;
};

// The parts of an address text "zone:net/node.point", possibly followed by
// "@" and a domain: zone the digits before the first ":", net the digits
// right after it, node the digits right after the following "/", point the
// digits after a "." that directly follows the node digits, else "0". A part
// without digits is empty; a text without ":" gives no parts at all.
// Blanks before the zone are skipped.
struct AddressParts {
  std::string zone;
  std::string net;
  std::string node;
  std::string point;
};
AddressParts SplitAddressText(std::string_view text);

// What the header and the configuration give a reply address part that the
// kludge lines leave empty.
struct ReplyAddressDefaults {
  int orig_zone = 0;          // the header's origZone; 0 when the tosser left it unset
  int orig_net = 0;           // the header's origNet
  int orig_node = 0;          // the header's origNode
  std::string_view own_zone;  // the own zone text as configured
};

// The reply address of a raw message body: the origin address of its MSGID
// line, else the origin address of its INTL line; the point of an FMPT line
// replaces the point found. A MSGID whose address holds no "/" (an Internet
// domain, as a gateway writes it) counts as no MSGID. Parts still empty
// default to the header's origin zone (the own zone when it is 0), net and
// node, and point "0". Keywords are found without regard to letter case,
// the first occurrence in the body counts.
ReplyAddress FindReplyAddress(std::string_view body, const ReplyAddressDefaults& defaults);

// "zone:net/node.point" from the numeric values.
std::string AddressText(const ReplyAddress& address);

// True when the message came through the Internet gateway: this system is
// the gateway host and the reply address is the gateway's.
bool IsGatewayMail(std::string_view own_address_text, const ReplyAddress& address);

// `RequesterAddress` of gateway mail: the blank-free run around the first
// "@" of the first "FROM:" line of the raw body, without one leading "'" or
// "<" and one trailing "'" or ">". Nothing when there is no "FROM:" or no
// "@" in its line.
std::optional<std::string> FindRequesterAddress(std::string_view body);

// Where a gateway says replies go, in the kludge lines "REPLYTO <ftn address>
// <name>" and "REPLYADDR <internet address>" (each keyword with or without a
// colon): the reply goes to the FTN address, to the name (the gateway's
// "magic name"; empty when the line gives none), and the Internet address
// is the requester.
struct GatewayReplyTo {
  ReplyAddress address;
  std::string to_name;
  std::optional<std::string> requester;  // from REPLYADDR; nothing without one
};

// The first REPLYTO line of the raw body when it holds an FTN address
// (zone, net and node), with the first REPLYADDR line's address; nothing
// otherwise.
std::optional<GatewayReplyTo> FindGatewayReplyTo(std::string_view body);

// The working body: the raw body with every TAB and LF turned into a blank.
std::string MakeWorkingBody(std::string_view body);

// Why a message yielded no records before its commands were searched.
enum class NoRecordsReason {
  kNone,                     // the command search ran (its records may still be none)
  kReplyNetZero,             // the reply net is 0: the message is not answered
  kAddressOutOfRange,        // a reply address part lies outside 0 to 32767
  kGatewayWithoutRequester,  // gateway mail without a usable "FROM:" address
};

struct ExtractionInputs {
  int message_number = 0;
  std::string_view to_name;    // `ToName`, upper case
  std::string_view from_name;  // `FromName`, upper case, commas and quotes as themselves
  int orig_zone = 0;           // the header's origZone
  int orig_net = 0;            // the header's origNet
  int orig_node = 0;           // the header's origNode
  std::string_view own_zone;   // the own zone text as configured
  std::string_view body;       // the raw `MessageBody`
  const CommandWordTable* command_words = nullptr;  // must be set
  std::span<const std::string> database_names;      // `DbName` of rows 1, 2, ...
  std::string_view own_address_text;                // `OwnAddressText`, "(z:n/n.p)"
};

struct ExtractionResult {
  ReplyAddress reply_address;
  bool gateway_mail = false;
  NoRecordsReason no_records_reason = NoRecordsReason::kNone;
  std::vector<RequestRecord> records;  // in the order found
};

// `ExtractRequests`: the records of one message, in the order found: HELP,
// DBLIST, then each USE: that names a configured database followed by the
// commands of its section, or the commands of the whole body when the
// message has no USE:. A message in which no command word is found yields
// the help request "No valid instruction found!". Every message starts from
// the first database ("001"), whatever another message chose: a USE: that
// names a configured database sets the database (three digits) that the
// records of its section carry, and a command that stands before the USE:
// in the body lies in that section too. One user's USE: never changes the
// answers of another.
ExtractionResult ExtractRequests(const ExtractionInputs& inputs);

// `ExtractSectionCommands`: finds GET:, ALL:, CAT:, TITLES and CATEGORIES
// (each under its user word, then its internal word) in `section`, a prefix
// of the working body, overwrites every word it takes with "_" and appends
// one record per word to `records`, each a copy of `base` with its code and
// text. Returns the number of words taken.
int ExtractSectionCommands(std::span<char> section, const CommandWordTable& command_words,
                           const RequestRecord& base, std::vector<RequestRecord>& records);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_REQUEST_EXTRACTION_H_
