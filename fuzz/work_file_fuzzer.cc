// The work file "KOBU_E.SMA" as the processing loop reads it: every line of
// the file becomes a request record. Any bytes are accepted; the numbers
// are the values of their texts, held within nine digits. Each record, made
// into one the intake could have written (message number, database and code
// of digits), must then travel through a line of its own unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "fuzz_check.h"
#include "processor/request_record.h"
#include "record_check.h"

namespace {

void CheckRead(const kobu::RequestRecord& record) {
  KOBU_FUZZ_CHECK(kobu::fuzz::NumberTravels(record.message_number));
  KOBU_FUZZ_CHECK(record.zone == kobu::NumericValue(record.zone_text));
  KOBU_FUZZ_CHECK(record.net == kobu::NumericValue(record.net_text));
  KOBU_FUZZ_CHECK(record.node == kobu::NumericValue(record.node_text));
  KOBU_FUZZ_CHECK(record.point == kobu::NumericValue(record.point_text));
  for (int number : {record.zone, record.net, record.node, record.point}) {
    KOBU_FUZZ_CHECK(kobu::fuzz::NumberTravels(number));
  }
}

// Values are held within nine digits, so the magnitude always exists.
int Magnitude(int value) { return value < 0 ? -value : value; }

// `record` with the fields the intake fixes made into digits.
kobu::RequestRecord AsIntakeRecord(kobu::RequestRecord record) {
  record.message_number = Magnitude(record.message_number) % 100000;
  record.database = kobu::ThreeDigitText(Magnitude(kobu::NumericValue(record.database)) % 1000);
  record.code_text = std::to_string(Magnitude(kobu::NumericValue(record.code_text)) % 10);
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content = kobu::fuzz::AsText(data, size);
  for (std::string_view line : kobu::SplitLines(content)) {
    if (line.empty()) continue;
    const kobu::RequestRecord record = kobu::ParseRequestRecord(line);
    CheckRead(record);
    kobu::fuzz::CheckRecordTravels(AsIntakeRecord(record));
  }
  // The reader takes a line with its CR LF, too.
  const kobu::RequestRecord whole = kobu::ParseRequestRecord(content);
  CheckRead(whole);
  return 0;
}
