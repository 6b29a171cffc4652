// The configuration file, read both ways: the request processor's full
// reading and the maintenance program's shorter one. Running out of lines, a
// bad database count and a number beyond 16 bits end a reading with their
// FatalError; every other outcome is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/config.h"
#include "fuzz_check.h"
#include "host/fatal_error.h"

namespace {

using kobu::fuzz::IsOneOf;

constexpr int kExpectedErrors[] = {kobu::kErrorInputPastEnd, kobu::kErrorSubscriptOutOfRange,
                                   kobu::kErrorOverflow};

// False for empty text, so the checks using it also demand a non-empty path.
bool EndsWithSeparator(const std::string& text) {
  return !text.empty() && (text.back() == '\\' || text.back() == '/');
}

bool IsSixteenBit(int value) { return value >= -32768 && value <= 32767; }

// Content passes if it parses into a Config within these bounds or ends in a FatalError with an
// expected number. A failed check aborts instead of throwing, so the catch below can't swallow it;
// other exception types escape.
void CheckFullReading(std::string_view content) {
  try {
    const kobu::Config config = kobu::ParseConfig(content);
    KOBU_FUZZ_CHECK(config.database_count >= 1 && config.database_count <= 999);
    // The range check above comes first, so a negative count never reaches this cast.
    KOBU_FUZZ_CHECK(config.databases.size() == static_cast<std::size_t>(config.database_count));
    KOBU_FUZZ_CHECK(IsSixteenBit(config.requests_per_scan));
    KOBU_FUZZ_CHECK(IsSixteenBit(config.requests_per_msg));
    KOBU_FUZZ_CHECK(EndsWithSeparator(config.netmail_area));
    for (const kobu::DatabaseEntry& entry : config.databases) {
      KOBU_FUZZ_CHECK(EndsWithSeparator(entry.directory));
      KOBU_FUZZ_CHECK(entry.name.find('\n') == std::string::npos);
    }
  } catch (const kobu::FatalError& error) {
    KOBU_FUZZ_CHECK(IsOneOf(error.number(), kExpectedErrors));
  }
}

// Besides the result, this checks the reported steps: they must rise strictly within 1 to 12 and
// finish at 12. Starting from 0 lets step 1 pass; 3 then 5 is accepted, 5 then 5 aborts. After a
// FatalError the last step isn't checked, since reading may stop early.
void CheckMaintenanceReading(std::string_view content) {
  int last_step = 0;
  try {
    const kobu::MaintenanceConfig config =
        kobu::ParseMaintenanceConfig(content, [&last_step](int step) {
          KOBU_FUZZ_CHECK(step >= 1 && step <= 12 && step > last_step);
          last_step = step;
        });
    KOBU_FUZZ_CHECK(last_step == 12);
    KOBU_FUZZ_CHECK(config.database_count >= 1 && config.database_count <= 999);
    KOBU_FUZZ_CHECK(config.databases.size() == static_cast<std::size_t>(config.database_count));
    for (const kobu::DatabaseEntry& entry : config.databases) {
      KOBU_FUZZ_CHECK(EndsWithSeparator(entry.directory));
    }
  } catch (const kobu::FatalError& error) {
    KOBU_FUZZ_CHECK(IsOneOf(error.number(), kExpectedErrors));
  }
}

}  // namespace

// Both readings get the same bytes, but their results are not compared with each other.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content = kobu::fuzz::AsText(data, size);
  CheckFullReading(content);
  CheckMaintenanceReading(content);
  return 0;
}
