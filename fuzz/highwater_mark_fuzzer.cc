// The highwater mark of "1.msg": any 190 header bytes. The mark is taken
// only from a header whose from-name is "CrashMail II", to-name "All" and
// subject "HighWater mark" (each ended by a NUL or filling its field), and
// then it is the `replyTo` word when that is not negative. The fields are
// read here again at their offsets (from 0, to 36, subject 72, replyTo 184,
// low byte first).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/stored_message.h"
#include "fuzz_check.h"
#include "processor/highwater_mark.h"

namespace {

// The text of a NUL-padded field: the bytes before its first NUL.
std::string_view Field(const kobu::MessageHeaderBytes& header, std::size_t offset,
                       std::size_t size) {
  const char* start = reinterpret_cast<const char*>(header.data()) + offset;
  const std::string_view field(start, size);
  return field.substr(0, std::min(field.find('\0'), size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kobu::kMessageHeaderSize) return 0;
  kobu::MessageHeaderBytes header;
  std::copy_n(data, header.size(), header.begin());
  const int mark = kobu::HighwaterMarkOfHeader(header);

  const int reply_to = static_cast<std::int16_t>(header[184] | (header[185] << 8));
  const bool is_mark = Field(header, 0, 36) == "CrashMail II" && Field(header, 36, 36) == "All" &&
                       Field(header, 72, 72) == "HighWater mark";
  KOBU_FUZZ_CHECK(mark == (is_mark && reply_to >= 0 ? reply_to : 0));
  return 0;
}
