/*
 * Feeds message bodies to the request extraction and compares what comes out with expected text,
 * fields and reasons. The table tests go through two helpers: Extract fills the inputs around a
 * Message and runs ExtractRequests, and Lines turns the records into work-file lines, so one
 * comparison covers content, order and count. Other tests call the steps beneath directly, such as
 * the splitting of an address, the search for the reply address and the search of one section. The
 * last two look for no exact output but for properties that hold on cut-off or random input. The
 * tests share constants and no changing state, so they can run in any order.
 */
#include "processor/request_extraction.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kobu {
namespace {

using namespace std::string_literals;

// The position in this list gives the database number of the expected lines: MAIN is 001 and
// DESSERTS is 002. MAIN also serves as the database of messages without a USE:, because it stands
// first. Reordering the names changes nearly all expected lines.
const std::vector<std::string> kDatabases = {"MAIN", "DESSERTS"};
// The zone in this text has to agree with the own_zone that Extract sets. Expected lines show zone
// 2 wherever neither the message nor its header names one.
constexpr std::string_view kOwnAddressText = "(2:250/10.0)";

// The cases fill this aggregate by position, so the order of the fields is part of each case:
// {"HELP\r", 0} sets the header net to 0, and {"HELP\r", 250, -5} the node to -5. A field inserted
// before the end would shift the later values of such cases. New fields belong at the end with a
// default.
struct Message {
  std::string body;
  int orig_net = 250;
  int orig_node = 99;
  // A view is enough here because the texts it is given are constants that outlive the message.
  // With kGatewayHostAddress in its place, mail from 2:2/20.1 counts as gateway mail and needs a
  // requester address; with the default, the same mail is ordinary.
  std::string_view own_address_text = kOwnAddressText;
  std::string from_name = "JOHN SMITH";
  int orig_zone = 0;  // as a tosser that leaves it unset
};

// The table passes through as a pointer. A default table is a temporary that lives until the end
// of the full expression holding the call, which covers the run of ExtractRequests but not a later
// use of the result.
ExtractionResult Extract(const Message& message,
                         const CommandWordTable& words = MakeCommandWordTable()) {
  ExtractionInputs inputs;
  // Shows up as 00017 in the expected lines, since the number is padded to five digits.
  inputs.message_number = 17;
  inputs.to_name = "KOBUSERVE";
  inputs.from_name = message.from_name;
  inputs.orig_zone = message.orig_zone;
  inputs.orig_net = message.orig_net;
  inputs.orig_node = message.orig_node;
  inputs.body = message.body;
  inputs.command_words = &words;
  inputs.database_names = kDatabases;
  inputs.own_address_text = message.own_address_text;
  inputs.own_zone = "2";  // of the own address above
  return ExtractRequests(inputs);
}

// Keeps the order of the records and adds nothing for an empty result, so a case that expects no
// records gives {} as its lines.
std::vector<std::string> Lines(const ExtractionResult& result) {
  std::vector<std::string> lines;
  for (const RequestRecord& record : result.records) lines.push_back(FormatRequestRecord(record));
  return lines;
}

// Every case starts a scan with database 001 and takes message 17 from
// JOHN SMITH, whose header gives origin 250/99. The expected lines are the
// work-file lines, CR LF included.
TEST(RequestExtractionTest, BodiesGiveTheseWorkFileLines) {
  // GET and ALL treat the end of the text differently. For "GET: Cake \r" the skipped byte leaves
  // "Cake \r"; trimming blanks finds the CR at the end and removes nothing, and dropping the CR
  // then leaves "Cake ". "ALL: chicken" without a CR gives an empty text, while GET takes what is
  // there. Within a section the records follow the order of the command codes, not of the body: a
  // body with TITLES first and GET later still gives code 3 before code 6.
  const struct {
    const char* name;
    Message message;
    // The fields are message number, database, to-name, Internet address, requester name, zone,
    // net, node, point, command code and request text. The fourth is empty for ordinary mail,
    // hence the two commas in a row. Commas separate the fields, so a comma inside a name or
    // request appears as \xB3, and a double quote as \xBA. The codes run from 0 for HELP through 2
    // for USE and 3 for GET to 7 for CATEGORIES.
    std::vector<std::string> lines;
  } kCases[] = {
      {"help in any case",
       {"please help me\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,0,HELP\r\n"}},
      {"HELP and DBLIST",
       {"HELP\rDBLIST\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,0,HELP\r\n",
        "00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,1,DBLIST\r\n"}},
      {"HELP counts once",
       {"help\rHELP again\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,0,HELP\r\n"}},
      {"GET keeps the case",
       {"GET: Apple Pie\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Apple Pie\r\n"}},
      {"GET skips the byte after the colon",
       {"GET:Apple Pie\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,pple Pie\r\n"}},
      {"GET trims blanks, then drops the CR",
       {"get:   Apple Pie\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Apple Pie\r\n"}},
      // Blanks are trimmed before the CR is dropped, so one before it stays.
      {"GET with a blank before the CR",
       {"GET: Cake \r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Cake \r\n"}},
      {"GET after a TAB",
       {"GET:\tApple Pie\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Apple Pie\r\n"}},
      {"GET on the last line takes the NUL",
       {"GET: Pie\0"s},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Pie\0\r\n"s}},
      {"GET ending the body", {"GET:"}, {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,\r\n"}},
      {"ALL upper-cased",
       {"ALL: chicken\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,4,CHICKEN\r\n"}},
      {"ALL without a CR after it",
       {"ALL: chicken"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,4,\r\n"}},
      {"CAT", {"cat: Desserts \r"}, {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,5,DESSERTS\r\n"}},
      {"TITLES and CATEGORIES",
       {"titles\rCategories\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,6,TITLES\r\n",
        "00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,7,CATEGORIES\r\n"}},
      {"GET twice",
       {"GET: Pie\rGET: Pie\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Pie\r\n",
        "00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Pie\r\n"}},
      {"commands in search order",
       {"TITLES\rCAT: Fish\rALL: Soup\rGET: Pie\rDBLIST\rHELP\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,0,HELP\r\n",
        "00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,1,DBLIST\r\n",
        "00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Pie\r\n",
        "00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,4,SOUP\r\n",
        "00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,5,FISH\r\n",
        "00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,6,TITLES\r\n"}},
      {"TITLES inside a GET argument",
       {"GET: Pie TITLES\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Pie TITLES\r\n",
        "00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,6,TITLES\r\n"}},
      {"USE before GET",
       {"USE: DESSERTS\rGET: Cake\r"},
       {"00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,2,DESSERTS\r\n",
        "00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Cake\r\n"}},
      {"GET before USE lies in its section",
       {"GET: Cake\rUSE: DESSERTS\r"},
       {"00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,2,DESSERTS\r\n",
        "00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Cake\r\n"}},
      {"USE of no configured database", {"USE: NOSUCH\rGET: Cake\r"}, {}},
      {"USE name in lower case",
       {"use: desserts\rGET: Cake\r"},
       {"00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,2,desserts\r\n",
        "00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Cake\r\n"}},
      // The name ends at the first blank or CR after its first byte, and is
      // trimmed: a second blank after USE: still names the database.
      {"USE with two blanks",
       {"USE:  DESSERTS\rGET: Cake\r"},
       {"00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,2,DESSERTS\r\n",
        "00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Cake\r\n"}},
      {"USE name needs a blank or CR after it", {"GET: Cake\rUSE: DESSERTS"}, {}},
      {"two USE sections",
       {"USE: MAIN\rGET: A\rUSE: DESSERTS\rGET: B\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,2,MAIN\r\n",
        "00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,A\r\n",
        "00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,2,DESSERTS\r\n",
        "00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,B\r\n"}},
      {"unknown USE, its commands fall into a later section",
       {"USE: NOSUCH\rGET: A\rUSE: DESSERTS\rGET: B\r"},
       {"00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,2,DESSERTS\r\n",
        "00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,A\r\n",
        "00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,B\r\n"}},
      {"a section reaches the next USE only",
       {"USE: DESSERTS\rGET: A\rUSE: NOSUCH\rGET: B\r"},
       {"00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,2,DESSERTS\r\n",
        "00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,A\r\n"}},
      {"HELP before USE keeps the database it found",
       {"USE: DESSERTS\rGET: Cake\rHELP\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,0,HELP\r\n",
        "00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,2,DESSERTS\r\n",
        "00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Cake\r\n"}},
      {"Origin line",
       {"Thanks!\r--- Editor 1.0\r * Origin: The Help Desk (2:250/99)\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,0,HELP\r\n"}},
      {"no command word",
       {"Hello robot, anybody there?\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,0,No valid instruction found!\r\n"}},
      {"empty body",
       {""},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,0,No valid instruction found!\r\n"}},
      {"MSGID with a point",
       {"\x01MSGID: 9:990/5.1 1a2b3c4d\rHELP\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,9,990,5,1,0,HELP\r\n"}},
      {"MSGID with a domain",
       {"\x01MSGID: 9:990/5@fidonet 1a2b3c4d\rHELP\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,9,990,5,0,0,HELP\r\n"}},
      {"MSGID keyword in lower case",
       {"\x01msgid: 9:990/5.2 1a2b3c4d\rHELP\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,9,990,5,2,0,HELP\r\n"}},
      {"MSGID address without a colon",
       {"\x01MSGID: 990/5 1a2b3c4d\rHELP\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,0,HELP\r\n"}},
      {"FMPT without MSGID and INTL",
       {"\001FMPT 3\rHELP\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,3,0,HELP\r\n"}},
      {"FMPT replaces the MSGID point",
       {"\x01MSGID: 9:990/5.1 1a2b3c4d\r\001FMPT 4\rHELP\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,9,990,5,4,0,HELP\r\n"}},
      {"INTL without MSGID",
       {"\x01INTL 9:900/1 9:990/5\rHELP\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,9,990,5,0,0,HELP\r\n"}},
      {"MSGID before INTL",
       {"\x01INTL 9:900/1 9:990/5\r\x01MSGID: 8:80/8 1\rHELP\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,8,80,8,0,0,HELP\r\n"}},
      {"MSGID net 0", {"\x01MSGID: 9:0/5 1a2b3c4d\rHELP\r"}, {}},
      {"header net 0", {"HELP\r", 0}, {}},
      {"header net 0 without a command", {"nothing\r", 0}, {}},
      {"gateway mail, name and address in brackets",
       {"\x01MSGID: 2:2/20.1 1a2b3c4d\rFrom: John Doe <john@example.com>\r\nGET: Pie\r", 2, 20,
        kGatewayHostAddress},
       {"00017,001,KOBUSERVE,john@example.com,JOHN SMITH,2,2,20,1,3,Pie\r\n"}},
      {"gateway mail, FROM line ending with CR alone",
       {"\x01MSGID: 2:2/20.1 1a2b3c4d\rFROM: John Doe <john@example.com>\rGET: Pie\r", 2, 20,
        kGatewayHostAddress},
       {"00017,001,KOBUSERVE,john@example.com,JOHN SMITH,2,2,20,1,3,Pie\r\n"}},
      {"gateway mail, quoted address",
       {"\x01MSGID: 2:2/20.1 1a2b3c4d\rFROM: 'jane@example.org'\rHELP\r", 2, 20,
        kGatewayHostAddress},
       {"00017,001,KOBUSERVE,jane@example.org,JOHN SMITH,2,2,20,1,0,HELP\r\n"}},
      {"gateway mail without FROM",
       {"\x01MSGID: 2:2/20.1 1a2b3c4d\rHELP\r", 2, 20, kGatewayHostAddress},
       {}},
      {"gateway mail without an at sign",
       {"\x01MSGID: 2:2/20.1 1a2b3c4d\rFROM: John Doe\rHELP\r", 2, 20, kGatewayHostAddress},
       {}},
      {"gateway address on another system",
       {"\x01MSGID: 2:2/20.1 1a2b3c4d\rFROM: John Doe <john@example.com>\rHELP\r", 2, 20},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,2,20,1,0,HELP\r\n"}},
      {"requester name with a comma and a quote",
       {"HELP\r", 250, 99, kOwnAddressText, "SMITH, \"JJ\""},
       {"00017,001,KOBUSERVE,,SMITH\xB3 \xBAJJ\xBA,2,250,99,0,0,HELP\r\n"}},
      {"request text with a comma",
       {"GET: Salt, pepper\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Salt\xB3 pepper\r\n"}},
  };
  // The USE cases rest on sections that are closed by a known name. In "USE: NOSUCH, GET: A, USE:
  // DESSERTS, GET: B" the unknown USE gives no record, and A waits for the next section, so both
  // requests come out under 002. With no known USE after it, as in "USE: NOSUCH, GET: Cake", the
  // request is dropped. HELP is outside this: it gets 001 even when it stands after USE: DESSERTS.
  for (const auto& c : kCases) {
    EXPECT_EQ(Lines(Extract(c.message)), c.lines) << c.name;
  }
}

// Tells apart the ways in which a message can end without records. An unknown database gives none
// either, yet its reason is kNone: a reason stands for an address or a requester that rules the
// whole message out, not for an empty list.
TEST(RequestExtractionTest, NoRecordsReasons) {
  const struct {
    const char* name;
    Message message;
    // Zone, net, node and point may go up to 32767. 32768 is refused, and so are negative header
    // values; -1 is what two FF bytes give as a signed 16-bit number. The point of twelve digits
    // doesn't fit 32 bits and must still be reported as out of range instead of wrapping to a
    // small number. Net 0 has a reason of its own.
    NoRecordsReason reason;
  } kCases[] = {
      {"ordinary", {"HELP\r"}, NoRecordsReason::kNone},
      {"unknown database", {"USE: NOSUCH\r"}, NoRecordsReason::kNone},
      {"net 0", {"\x01MSGID: 9:0/5 1\rHELP\r"}, NoRecordsReason::kReplyNetZero},
      {"header net FF FF", {"HELP\r", -1}, NoRecordsReason::kAddressOutOfRange},
      {"header node negative", {"HELP\r", 250, -5}, NoRecordsReason::kAddressOutOfRange},
      {"net above 32767", {"\x01MSGID: 9:32768/5 1\rHELP\r"}, NoRecordsReason::kAddressOutOfRange},
      {"zone above 32767",
       {"\x01MSGID: 99999:990/5 1\rHELP\r"},
       NoRecordsReason::kAddressOutOfRange},
      {"point above 32767",
       {"\x01MSGID: 9:990/5.123456789012 1\rHELP\r"},
       NoRecordsReason::kAddressOutOfRange},
      {"highest numbers", {"\x01MSGID: 32767:32767/32767.32767 1\rHELP\r"}, NoRecordsReason::kNone},
      {"gateway without requester",
       {"\x01MSGID: 2:2/20.1 1\rHELP\r", 2, 20, kGatewayHostAddress},
       NoRecordsReason::kGatewayWithoutRequester},
  };
  for (const auto& c : kCases) {
    const ExtractionResult result = Extract(c.message);
    EXPECT_EQ(result.no_records_reason, c.reason) << c.name;
    // The check runs one way: a reason implies no records, but kNone doesn't imply that there are
    // some, as the unknown database shows.
    if (c.reason != NoRecordsReason::kNone) {
      EXPECT_TRUE(result.records.empty()) << c.name;
    }
  }
}

// Each message starts from the first database: a USE: in one user's message
// never changes the database of the next message, whoever wrote it.
TEST(RequestExtractionTest, EveryMessageStartsFromTheFirstDatabase) {
  // Each case pairs a message that may leave something behind with the same second message. If the
  // current database were kept between calls, the second line would show 002 after the USE: of
  // DESSERTS.
  const struct {
    const char* name;
    const char* first_body;
    const char* second_line;  // of the second message, "GET: Cake"
  } kCases[] = {
      {"after a USE: of the second database", "USE: DESSERTS\rGET: Pie\r",
       "00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Cake\r\n"},
      {"after a USE: of no configured database", "USE: NOSUCH\rGET: Pie\r",
       "00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Cake\r\n"},
      {"after a message without USE:", "GET: Pie\r",
       "00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Cake\r\n"},
  };
  for (const auto& c : kCases) {
    // The result is dropped on purpose: what counts is whether this call influences the next one.
    Extract({c.first_body});
    EXPECT_EQ(Lines(Extract({"GET: Cake\r"})), std::vector<std::string>{c.second_line}) << c.name;
  }
  // Within a message the USE: holds for its section, which begins at the
  // start of the body: a GET: before it is answered from it too.
  EXPECT_EQ(Lines(Extract({"GET: Cake\rUSE: DESSERTS\r"})),
            (std::vector<std::string>{"00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,2,DESSERTS\r\n",
                                      "00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Cake\r\n"}));
}

// The reply address of each body, from a header at 250/99 (or as given) on
// a system whose own zone is 2.
TEST(RequestExtractionTest, ReplyAddressFromTheKludgesAndTheHeader) {
  // The netmail Debian's ifmail makes of an Internet mail: a MSGID that
  // names the mail's domain, no INTL.
  const std::string kIfmailKludges =
      "\001FMPT 1\r\x01MSGID: mail.example.org ffffffffbc583785\r\x01"
      "CHRS: LATIN-1 2\rFrom: Pat <pat@example.org>\r\rGET: apple pie\r";
  // The sources are tried in a fixed order: a MSGID with an FTN address, then INTL, then the
  // header's net and node. An empty zone is filled from origZone, and from the own zone if that is
  // 0, so INTL with ":990/5" and origZone 3 gives 3:990/5. FMPT comes last and replaces the point
  // whatever the source was. The ifmail text runs through all of this: its MSGID holds a domain,
  // INTL is absent, so header 2/20 with zone 2 and FMPT 1 makes 2:2/20.1.
  const struct {
    const char* name;
    std::string body;
    int orig_zone;
    // The defaults of net and node can't be used by these cases, since the expected address comes
    // after them and the values are given by position.
    int orig_net = 250;
    int orig_node = 99;
    AddressParts address;
  } kCases[] = {
      {"MSGID with an FTN address",
       "\x01MSGID: 9:990/5.1 1a2b3c4d\r",
       3,
       250,
       99,
       {"9", "990", "5", "1"}},
      {"MSGID before INTL",
       "\x01INTL 2:250/10 8:80/8\r\x01MSGID: 9:990/5 1\r",
       3,
       250,
       99,
       {"9", "990", "5", "0"}},
      {"MSGID with a domain: INTL is read",
       "\x01MSGID: mail.example.org 1a2b\r\x01INTL 2:250/10 9:990/5\r",
       3,
       250,
       99,
       {"9", "990", "5", "0"}},
      {"MSGID with a domain, no INTL: the header's origZone",
       "\x01MSGID: mail.example.org 1a2b\r",
       3,
       250,
       99,
       {"3", "250", "99", "0"}},
      {"MSGID with a domain, no INTL, origZone 0: the own zone",
       "\x01msgid: mail.example.org 1a2b\r",
       0,
       250,
       99,
       {"2", "250", "99", "0"}},
      {"neither MSGID nor INTL: the header's origZone",
       "HELP\r",
       7,
       250,
       99,
       {"7", "250", "99", "0"}},
      {"neither MSGID nor INTL, origZone 0: the own zone",
       "HELP\r",
       0,
       250,
       99,
       {"2", "250", "99", "0"}},
      {"INTL without MSGID", "\x01INTL 2:250/10 9:990/5\r", 3, 250, 99, {"9", "990", "5", "0"}},
      {"INTL origin without a zone: the header's origZone",
       "\x01INTL 2:250/10 :990/5\r",
       3,
       250,
       99,
       {"3", "990", "5", "0"}},
      {"MSGID without a zone, origZone 0: the own zone",
       "\x01MSGID: :990/5 1\r",
       0,
       250,
       99,
       {"2", "990", "5", "0"}},
      {"MSGID with a slash but no colon: header and origZone",
       "\x01MSGID: 990/5 1\r",
       4,
       250,
       99,
       {"4", "250", "99", "0"}},
      {"FMPT replaces the point",
       "\x01MSGID: 9:990/5.1 1\r\001FMPT 4\r",
       3,
       250,
       99,
       {"9", "990", "5", "4"}},
      {"FMPT with INTL after a domain MSGID",
       "\x01MSGID: mail.example.org 1\r\x01INTL 2:250/10 9:990/5\r\001FMPT 6\r",
       0,
       250,
       99,
       {"9", "990", "5", "6"}},
      {"ifmail's netmail as crashmail stores it", kIfmailKludges, 2, 2, 20, {"2", "2", "20", "1"}},
      {"ifmail's netmail from a tosser that leaves origZone 0",
       kIfmailKludges,
       0,
       2,
       20,
       {"2", "2", "20", "1"}},
  };
  for (const auto& c : kCases) {
    // Takes the body and the header numbers alone, so most of these bodies hold no command word.
    // The last value is the own zone as text.
    const ReplyAddress address =
        FindReplyAddress(c.body, {c.orig_zone, c.orig_net, c.orig_node, "2"});
    EXPECT_EQ(address.zone, c.address.zone) << c.name;
    EXPECT_EQ(address.net, c.address.net) << c.name;
    EXPECT_EQ(address.node, c.address.node) << c.name;
    EXPECT_EQ(address.point, c.address.point) << c.name;
    // Zone and point are held both as text and as a number. The two must agree also when the zone
    // came from a fallback, where the text isn't found in the body.
    EXPECT_EQ(address.zone_value, NumericValue(c.address.zone)) << c.name;
    EXPECT_EQ(address.point_value, NumericValue(c.address.point)) << c.name;
  }
}

// Mail from a gateway that says where its replies go (REPLYTO, REPLYADDR),
// on a system that is not the fixed gateway's host; the header gives
// 250/99. The requester field holds the Internet address and, after a
// blank, the to-name the gateway asked for.
TEST(RequestExtractionTest, ReplyToKludgesMakeGatewayMailOnAnySystem) {
  const struct {
    const char* name;
    std::string body;
    // Kept apart from the lines because the two can differ: without a requester the mail is still
    // gateway mail but gives no records. With net 0 it is false although a REPLYTO is present,
    // since the message is ruled out first.
    bool gateway;
    std::vector<std::string> lines;
    NoRecordsReason reason = NoRecordsReason::kNone;
  } kCases[] = {
      {"ifmail's kludges",
       "\001FMPT 1\r\x01MSGID: mail.example.org ffffffffbc583785\r\x01REPLYADDR: "
       "pat@example.org\r\x01REPLYTO: 2:2/20.1 UUCP\r\x01"
       "CHRS: LATIN-1 2\rFrom: Pat <pat@example.org>\r\rGET: apple pie\r",
       true,
       {"00017,001,KOBUSERVE,pat@example.org UUCP,JOHN SMITH,2,2,20,1,3,apple pie\r\n"}},
      {"keywords without colons, in lower case",
       "\x01replyto 2:2/20.1 UUCP\r\x01replyaddr pat@example.org\rHELP\r",
       true,
       {"00017,001,KOBUSERVE,pat@example.org UUCP,JOHN SMITH,2,2,20,1,0,HELP\r\n"}},
      {"REPLYTO without a name: see@firstline",
       "\x01REPLYTO: 2:2/20.1\r\x01REPLYADDR: pat@example.org\rHELP\r",
       true,
       {"00017,001,KOBUSERVE,pat@example.org,JOHN SMITH,2,2,20,1,0,HELP\r\n"}},
      {"REPLYTO with a name of two words",
       "\x01REPLYTO: 2:2/20 Mail Gate \r\x01REPLYADDR: pat@example.org\rHELP\r",
       true,
       {"00017,001,KOBUSERVE,pat@example.org Mail Gate,JOHN SMITH,2,2,20,0,0,HELP\r\n"}},
      {"without REPLYADDR: the FROM: line's address",
       "\x01REPLYTO: 2:2/20.1 UUCP\rFrom: Pat <pat@example.org>\rHELP\r",
       true,
       {"00017,001,KOBUSERVE,pat@example.org UUCP,JOHN SMITH,2,2,20,1,0,HELP\r\n"}},
      {"REPLYADDR before the FROM: line",
       "\x01REPLYTO: 2:2/20.1 UUCP\r\x01REPLYADDR: <pat@example.org>\rFrom: x@example.com\rHELP\r",
       true,
       {"00017,001,KOBUSERVE,pat@example.org UUCP,JOHN SMITH,2,2,20,1,0,HELP\r\n"}},
      {"REPLYADDR without an at sign: the FROM: line's address",
       "\x01REPLYTO: 2:2/20.1 UUCP\r\x01REPLYADDR: pat\rFrom: pat@example.org\rHELP\r",
       true,
       {"00017,001,KOBUSERVE,pat@example.org UUCP,JOHN SMITH,2,2,20,1,0,HELP\r\n"}},
      {"REPLYTO goes before MSGID, INTL and FMPT",
       "\x01MSGID: 9:990/5.3 1\r\x01INTL 2:250/10 9:990/5\r\001FMPT 3\r\x01REPLYTO: 2:2/20.1 "
       "UUCP\r\x01REPLYADDR: pat@example.org\rHELP\r",
       true,
       {"00017,001,KOBUSERVE,pat@example.org UUCP,JOHN SMITH,2,2,20,1,0,HELP\r\n"}},
      {"a comma in the name becomes the stand-in",
       "\x01REPLYTO: 2:2/20.1 Gate,way\r\x01REPLYADDR: pat@example.org\rHELP\r",
       true,
       {"00017,001,KOBUSERVE,pat@example.org Gate\xB3way,JOHN SMITH,2,2,20,1,0,HELP\r\n"}},
      {"REPLYTO without an FTN address: ordinary mail",
       "\x01REPLYTO: pat@example.org\r\x01REPLYADDR: pat@example.org\rHELP\r",
       false,
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,0,HELP\r\n"}},
      {"REPLYTO address without a node: ordinary mail",
       "\x01REPLYTO: 2:2 UUCP\r\x01REPLYADDR: pat@example.org\rHELP\r",
       false,
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,0,HELP\r\n"}},
      {"a longer keyword is no REPLYTO",
       "\x01REPLYTOX: 2:2/20.1 UUCP\r\x01REPLYADDR: pat@example.org\rHELP\r",
       false,
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,0,HELP\r\n"}},
      {"REPLYTO without a requester",
       "\x01REPLYTO: 2:2/20.1 UUCP\rHELP\r",
       true,
       {},
       NoRecordsReason::kGatewayWithoutRequester},
      // The reply net rules the message out before it is looked at further.
      {"REPLYTO net 0",
       "\x01REPLYTO: 2:0/20.1 UUCP\r\x01REPLYADDR: pat@example.org\rHELP\r",
       false,
       {},
       NoRecordsReason::kReplyNetZero},
  };
  for (const auto& c : kCases) {
    // The own address keeps its default, so a gateway result here comes from the REPLYTO and not
    // from the address of the system.
    const ExtractionResult result = Extract({c.body});
    EXPECT_EQ(Lines(result), c.lines) << c.name;
    EXPECT_EQ(result.no_records_reason, c.reason) << c.name;
    EXPECT_EQ(result.gateway_mail, c.gateway) << c.name;
  }
}

// A command can be written with the word of a language file or with the built-in one, and both are
// searched. The user word goes first whatever the order in the body: "GET: Torte, HOLE: Kuchen"
// gives Kuchen before Torte. Within each word the matches keep their order.
TEST(RequestExtractionTest, UserWordsFirstThenInternalWords) {
  // A table of its own, changed before the loop and passed to each call; the other tests keep
  // working with unchanged tables.
  CommandWordTable words = MakeCommandWordTable();
  // Set in lower case, while the record shows HILFE. For HELP the word itself becomes the request
  // text, in upper case, so the reader of the work file sees which spelling was found.
  words[kHelpCode].user_word = "hilfe";
  words[kUseCode].user_word = "NIMM:";
  words[kGetCode].user_word = "HOLE:";
  // An ordinary search for an empty text succeeds at once at any place, so an empty word has to be
  // skipped and not searched for.
  words[kTitlesCode].user_word = "";  // a language file without it: the internal word works
  const struct {
    const char* name;
    std::string body;
    std::vector<std::string> lines;
  } kCases[] = {
      {"user word of HELP, in upper case",
       {"Hilfe bitte\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,0,HILFE\r\n"}},
      {"internal word when the user word is absent",
       {"HELP\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,0,HELP\r\n"}},
      {"user word before internal word",
       {"GET: Torte\rHOLE: Kuchen\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Kuchen\r\n",
        "00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Torte\r\n"}},
      {"both USE spellings",
       {"NIMM: DESSERTS\rHOLE: Kuchen\r"},
       {"00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,2,DESSERTS\r\n",
        "00017,002,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Kuchen\r\n"}},
      {"empty user word skipped",
       {"TITLES\r"},
       {"00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,6,TITLES\r\n"}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Lines(Extract({c.body}, words)), c.lines) << c.name;
  }
}

// Overwriting is how the search moves on: a word that was taken is filled with underscores, so the
// next search finds the following one and each is counted once. The length stays the same, "GET:"
// becoming "____", which keeps all positions in the section valid. Arguments are left as they are,
// which is why TITLES inside a GET argument is still found as a command.
TEST(RequestExtractionTest, SectionCommandsOverwriteTheWordsTheyTake) {
  std::string section = "GET: Pie\rcat: Fish\rTITLES";
  // A template: its message number and database are carried into the records made from it, and
  // code and text are filled in for each command. The third record is checked for the 002 set
  // here.
  RequestRecord base;
  base.message_number = 3;
  base.database = "002";
  std::vector<RequestRecord> records;
  // The return value is the number of records added, one for each of GET, CAT and TITLES.
  EXPECT_EQ(ExtractSectionCommands(section, MakeCommandWordTable(), base, records), 3);
  EXPECT_EQ(section, "____ Pie\r____ Fish\r______");
  // Must be an ASSERT: with fewer records the indexing below would read past the end of the
  // vector.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].code_text, "3");
  EXPECT_EQ(records[0].request_text, "Pie");
  EXPECT_EQ(records[1].code_text, "5");
  EXPECT_EQ(records[1].request_text, "FISH");
  EXPECT_EQ(records[2].code_text, "6");
  EXPECT_EQ(records[2].request_text, "TITLES");
  EXPECT_EQ(records[2].database, "002");
  // Searched again, the section holds no more words.
  records.clear();
  EXPECT_EQ(ExtractSectionCommands(section, MakeCommandWordTable(), base, records), 0);
  EXPECT_TRUE(records.empty());
}

// Three hundred sections in one body, each with a USE and a GET. Section 7 must give the MAIN line
// and then "Pie 7", so 600 lines in body order. The USE lines are all alike and must not be
// merged, and a section searched twice would show up as extra lines.
TEST(RequestExtractionTest, ManyUseSectionsGiveEveryRecordOnce) {
  std::string body;
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i) {
    body += "USE: MAIN\rGET: Pie " + std::to_string(i) + "\r";
    expected.push_back("00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,2,MAIN\r\n");
    expected.push_back("00017,001,KOBUSERVE,,JOHN SMITH,2,250,99,0,3,Pie " + std::to_string(i) +
                       "\r\n");
  }
  EXPECT_EQ(Lines(Extract({body})), expected);
}

// The parts stay text and aren't normalised: "02:0250/099.003" keeps its zeros. Without a colon
// nothing is split and all four parts are empty, the point too. With a colon a missing point
// becomes "0", while a dot with nothing after it gives an empty point. The at sign ends the
// address, so the domain reaches neither node nor point.
TEST(RequestExtractionTest, SplitAddressText) {
  const struct {
    std::string_view text;
    AddressParts parts;
  } kCases[] = {
      {"2:250/99.3", {"2", "250", "99", "3"}},
      {"2:250/99", {"2", "250", "99", "0"}},
      {"2:250/99@fidonet", {"2", "250", "99", "0"}},
      {"2:250/99.3@fidonet", {"2", "250", "99", "3"}},
      {"2:250/99.", {"2", "250", "99", ""}},
      {":250/99", {"", "250", "99", "0"}},
      {"2:/99", {"2", "", "99", "0"}},
      {"2:250", {"2", "250", "", "0"}},
      {"250/99.3", {"", "", "", ""}},
      {"", {"", "", "", ""}},
      {"02:0250/099.003", {"02", "0250", "099", "003"}},
  };
  for (const auto& c : kCases) {
    const AddressParts parts = SplitAddressText(c.text);
    EXPECT_EQ(parts.zone, c.parts.zone) << c.text;
    EXPECT_EQ(parts.net, c.parts.net) << c.text;
    EXPECT_EQ(parts.node, c.parts.node) << c.text;
    EXPECT_EQ(parts.point, c.parts.point) << c.text;
  }
}

// The address must lie on the FROM: line itself: with "FROM: Jane" and the address on the next
// line there is none. Brackets, quotes and a following "(Jane)" are left out of it. A line that
// runs to the end of the body without a CR is still read.
TEST(RequestExtractionTest, FindRequesterAddress) {
  const struct {
    std::string_view body;
    // nullopt stands for no address found, whether the line is absent or has no at sign. For
    // gateway mail without another source it means that no reply can be addressed.
    std::optional<std::string> address;
  } kCases[] = {
      {"FROM: John Doe <john@example.com>\r", "john@example.com"},
      {"from:john@example.com", "ohn@example.com"},  // the byte after the colon is skipped
      {"FROM:    jane@example.org (Jane)\r\n", "jane@example.org"},
      {"FROM: 'a@b'\r", "a@b"},
      {"FROM: no address here\r", std::nullopt},
      {"FROM: Jane\rmail jane@example.org\r", std::nullopt},
      {"no sender line\r", std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(FindRequesterAddress(c.body), c.address) << c.body;
}

// The extraction takes any bytes: every prefix of a body full of keywords
// gives records without a crash.
TEST(RequestExtractionTest, EveryPrefixOfABodyIsSafe) {
  // The s suffix covers the joined literal and keeps the NUL at its end as a byte of the body.
  // Cutting this text at each length ends it inside keywords, addresses, arguments and right after
  // a colon, the places where a search could look beyond the end.
  const std::string body =
      "\x01MSGID: 9:990/5.1 1a\r\x01INTL 9:1/1 9:990/5\r\001FMPT 7\rUSE: DESSERTS\rGET: "
      "Pie\rALL: x\rCAT: y\rUSE: MAIN\rHELP DBLIST TITLES CATEGORIES\r\0"s;
  // Runs from 0 up to and including the full size, so the empty body and the whole one are tried
  // as well.
  for (std::size_t length = 0; length <= body.size(); ++length) {
    const ExtractionResult result = Extract({body.substr(0, length)});
    for (const RequestRecord& record : result.records) {
      // Which records appear depends on the cut, and some lengths may give none. The message
      // number is the same for all of them, so it can be checked without a table.
      EXPECT_EQ(record.message_number, 17) << length;
    }
  }
}

// Bodies and names of random pieces: every record found keeps its fields in
// place through the work file, whatever bytes the message holds.
TEST(RequestExtractionTest, RandomMessagesGiveWellFormedRecords) {
  // Besides command words and addresses the list holds what could upset the line format or the
  // search: CR, LF, comma, quote and NUL, the \xB3 that stands for a comma, and the underscore
  // that overwrites words already taken.
  const std::vector<std::string> kPieces = {
      "HELP",  "DBLIST", "USE: ",       "MAIN",      "DESSERTS",  "GET: ",    "ALL:",
      "CAT: ", "TITLES", "CATEGORIES",  "\r",        "\n",        "\t",       " ",
      ",",     "\"",     "\x01MSGID: ", "\x01INTL ", "\001FMPT ", "2:2/20.1", "9:990/5.1",
      "@",     "FROM: ", "<",           ">",         "_",         "\xB3",     "\0"s};
  // The fixed seed makes a failing round come back when the same build is run again. Adding a draw
  // or a piece changes the messages that follow.
  std::mt19937 random(20240611);
  for (int round = 0; round < 2000; ++round) {
    Message message;
    // Between 0 and 39 pieces, so empty bodies occur too. About one piece in five is a single byte
    // of any value.
    const int pieces = static_cast<int>(random() % 40);
    for (int i = 0; i < pieces; ++i) {
      if (random() % 5 == 0) {
        message.body += static_cast<char>(random() % 256);
      } else {
        message.body += kPieces[random() % kPieces.size()];
      }
    }
    // The X keeps the name from being empty, and a piece on either side puts commas, line ends or
    // NULs at both of its edges.
    message.from_name =
        kPieces[random() % kPieces.size()] + "X" + kPieces[random() % kPieces.size()];
    // Alternates between the gateway's own address and the ordinary one, so both ways of reading a
    // sender meet random bytes.
    if (round % 2 == 0) message.own_address_text = kGatewayHostAddress;
    const ExtractionResult result = Extract(message);
    for (const RequestRecord& record : result.records) {
      const std::string line = FormatRequestRecord(record);
      // Must stop the test if it fails, because line.size() - 2 is unsigned and would wrap for a
      // shorter line.
      ASSERT_GE(line.size(), 2u);
      // The first CR or LF has to be the one that starts the line's ending. One coming from a name
      // or a request would split the record in two for whoever reads the file line by line.
      EXPECT_EQ(line.find_first_of("\r\n"), line.size() - 2) << message.body;
      // Reading the line back shows whether the fields kept their places. A comma let through in
      // the requester name would push the rest along, and part of the name would be read as the
      // zone. The name and the request text aren't compared.
      const RequestRecord read = ParseRequestRecord(line);
      EXPECT_EQ(read.message_number, 17) << message.body;
      EXPECT_EQ(read.database, record.database) << message.body;
      EXPECT_EQ(read.zone, record.zone) << message.body;
      EXPECT_EQ(read.net, record.net) << message.body;
      EXPECT_EQ(read.node, record.node) << message.body;
      EXPECT_EQ(read.point, record.point) << message.body;
      // The code stands after the names and the address, so a shift anywhere before it shows here
      // as well.
      EXPECT_EQ(read.code_text, record.code_text) << message.body;
    }
  }
}

}  // namespace
}  // namespace kobu
