// One request as it travels from the intake to the processing loop: a line
// of the work file "KOBU_E.SMA" (work_file.h), eleven fields joined by single
// commas, no quoting, no blanks around the commas, ended by CR LF:
//
//    1 message number     five digits with leading zeros ("00017")
//    2 database number    three digits with leading zeros ("001")
//    3 ToName             upper case
//    4 RequesterAddress   Internet address of gateway mail, else empty; a
//                         gateway that names whom its replies go to has
//                         that name after the address and one blank
//    5 FromName           upper case
//    6 reply zone         decimal, a minus sign when negative
//    7 reply net          as 6
//    8 reply node         as 6
//    9 reply point        as 6
//   10 RequestCode        one digit, the command's (processor/command_words.h)
//   11 RequestText        the rest of the line; may be empty
//
// Commas and double quotes cannot travel in such a line, so the byte 179
// stands in for a comma and the byte 186 for a double quote in the four
// texts (fields 3, 4, 5 and 11); the reader turns them back. CR and LF in
// those texts are written as blanks, so a record is always one line. The
// fixed widths of fields 1 and 2 make a byte-order sort of the file group
// each message's records, in ascending message number, ordered within the
// message by database, then code, then text.
#ifndef KOBU_PROCESSOR_REQUEST_RECORD_H_
#define KOBU_PROCESSOR_REQUEST_RECORD_H_

#include <string>
#include <string_view>

namespace kobu {

inline constexpr char kCommaStandIn = static_cast<char>(179);
inline constexpr char kQuoteStandIn = static_cast<char>(186);

// The database number of the first configured database, which every
// message starts from until its USE: names another.
inline constexpr std::string_view kFirstDatabase = "001";

// The request text of the help request queued for a message without any
// command; the help answer uses it as its subject.
inline constexpr std::string_view kNoValidInstructionText = "No valid instruction found!";

// The fields of one record, with commas and double quotes as themselves.
// The reply address is kept twice: the numbers, which the writer formats,
// and their texts as read from a line, which the console and the log show.
// ExtractRequests fills both; ParseRequestRecord fills both from the line.
struct RequestRecord {
  int message_number = 0;
  std::string database;  // `CurrentDatabase` when the record was formed
  std::string to_name;
  std::string requester_address;
  // The to-name a gateway wants on its replies (its REPLYTO name); empty for
  // other mail and for a gateway that names none. Travels in field 4 after
  // the address and a blank: an Internet address holds no blank, and the
  // records of all other mail stay as they are.
  std::string reply_to_name;
  std::string from_name;
  int zone = 0;
  int net = 0;
  int node = 0;
  int point = 0;
  std::string zone_text;
  std::string net_text;
  std::string node_text;
  std::string point_text;
  std::string code_text;  // `RequestCode`
  std::string request_text;
};

// The record's line with its CR LF; stand-ins applied, numbers from the
// numeric members.
std::string FormatRequestRecord(const RequestRecord& record);

// Reads one line (a final CR LF or LF, if present, is dropped). Fields 1 to
// 10 are items separated by commas, each ending at the next comma or the
// line end, blanks before an item skipped; an item that begins with a double
// quote runs to the next double quote (what follows it up to the comma is
// ignored). Field 11 is the rest of the line after the tenth item, exactly as
// written. Missing fields are empty. Stand-ins are turned back into commas
// and double quotes in fields 3, 4, 5 and 11. Message number and address
// numbers take the numeric value of their texts (`NumericValue`). Any bytes
// are accepted.
RequestRecord ParseRequestRecord(std::string_view line);

// The numeric value of a decimal text, the way a decimal reader takes it:
// leading blanks skipped, an optional sign, then the digits that follow;
// 0 when there are none. Values beyond 999999999 in size are held there.
int NumericValue(std::string_view text);

// `text` with commas and double quotes replaced by their stand-ins and CR
// and LF by blanks.
std::string ApplyStandIns(std::string_view text);

// `text` with the stand-ins turned back into commas and double quotes.
std::string RestoreStandIns(std::string_view text);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_REQUEST_RECORD_H_
