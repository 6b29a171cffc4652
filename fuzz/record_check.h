// The work-file check shared by the intake and work-file targets: a request
// record written as a work-file line and read back keeps its fields, as far
// as the line format carries them.
#ifndef KOBU_FUZZ_RECORD_CHECK_H_
#define KOBU_FUZZ_RECORD_CHECK_H_

#include <string>
#include <string_view>

#include "common/text.h"
#include "fuzz_check.h"
#include "processor/request_record.h"

namespace kobu::fuzz {

// A text as it comes back from a line: CR and LF became blanks, the
// stand-in bytes became commas and quotes, and blanks before an item of
// fields 1 to 10 are skipped by the reader.
inline std::string AsReadBack(std::string_view text, bool item) {
  std::string back = RestoreStandIns(ApplyStandIns(text));
  return item ? std::string(TrimLeadingBlanks(back)) : back;
}

inline bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

inline bool NumberTravels(int value) { return value >= -999999999 && value <= 999999999; }

// `record` must hold what the intake writes: a message number of at most
// five digits, a database and a code of digits only.
inline void CheckRecordTravels(const RequestRecord& record) {
  KOBU_FUZZ_CHECK(record.message_number >= 0 && record.message_number <= 99999);
  KOBU_FUZZ_CHECK(IsDigits(record.database));
  KOBU_FUZZ_CHECK(IsDigits(record.code_text));
  const std::string line = FormatRequestRecord(record);
  KOBU_FUZZ_CHECK(line.size() >= 2 && line.find_first_of("\r\n") == line.size() - 2);
  KOBU_FUZZ_CHECK(SplitLines(line).size() == 1);

  const RequestRecord read = ParseRequestRecord(line);
  KOBU_FUZZ_CHECK(read.message_number == record.message_number);
  KOBU_FUZZ_CHECK(read.database == record.database);
  KOBU_FUZZ_CHECK(read.to_name == AsReadBack(record.to_name, true));
  // Field 4 holds the requester's address and, after a blank, the to-name
  // a gateway asked for; the reader splits the field at its first blank.
  const std::string requester_field = AsReadBack(
      record.requester_address + (record.reply_to_name.empty() ? "" : " " + record.reply_to_name),
      true);
  const std::size_t blank = requester_field.find(' ');
  KOBU_FUZZ_CHECK(read.requester_address == requester_field.substr(0, blank));
  KOBU_FUZZ_CHECK(read.reply_to_name ==
                  (blank == std::string::npos ? "" : requester_field.substr(blank + 1)));
  KOBU_FUZZ_CHECK(read.from_name == AsReadBack(record.from_name, true));
  const int numbers[] = {record.zone, record.net, record.node, record.point};
  const int read_numbers[] = {read.zone, read.net, read.node, read.point};
  const std::string* read_texts[] = {&read.zone_text, &read.net_text, &read.node_text,
                                     &read.point_text};
  for (int i = 0; i < 4; ++i) {
    if (!NumberTravels(numbers[i])) continue;
    KOBU_FUZZ_CHECK(read_numbers[i] == numbers[i]);
    KOBU_FUZZ_CHECK(*read_texts[i] == std::to_string(numbers[i]));
  }
  KOBU_FUZZ_CHECK(read.code_text == record.code_text);
  KOBU_FUZZ_CHECK(read.request_text == AsReadBack(record.request_text, false));
}

}  // namespace kobu::fuzz

#endif  // KOBU_FUZZ_RECORD_CHECK_H_
