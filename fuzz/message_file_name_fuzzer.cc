// The names in the netmail directory. Any bytes are a name; what the parser
// makes of it is checked against the rule worked out here again: a message
// is its number without leading zeros, 1 to 32767, then ".MSG" in any
// letter case, and so names itself again; digits and ".MSG" that are no
// such number are unusable; everything else is no stored message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "processor/message_file_name.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The name's stem when it ends with ".MSG" in any letter case.
bool SplitExtension(std::string_view name, std::string_view& stem) {
  if (name.size() < 4) return false;
  const std::string_view extension = name.substr(name.size() - 4);
  if (extension[0] != '.' || Upper(extension[1]) != 'M' || Upper(extension[2]) != 'S' ||
      Upper(extension[3]) != 'G') {
    return false;
  }
  stem = name.substr(0, name.size() - 4);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name = kobu::fuzz::AsText(data, size);
  const kobu::MessageFileName parsed = kobu::ParseMessageFileName(name);

  std::string_view stem;
  bool digits = SplitExtension(name, stem) && !stem.empty();
  for (char c : stem) digits = digits && IsDigit(c);
  if (!digits) {
    KOBU_FUZZ_CHECK(parsed.kind == kobu::MessageNameKind::kOther);
    KOBU_FUZZ_CHECK(parsed.number == 0);
    return 0;
  }
  if (parsed.kind == kobu::MessageNameKind::kMessage) {
    KOBU_FUZZ_CHECK(parsed.number >= 1 && parsed.number <= kobu::kHighestMessageNumber);
    KOBU_FUZZ_CHECK(std::to_string(parsed.number) == stem);
  } else {
    KOBU_FUZZ_CHECK(parsed.kind == kobu::MessageNameKind::kUnusable);
    KOBU_FUZZ_CHECK(parsed.number == 0);
    // A leading zero (0 itself among them), or more than 32767.
    KOBU_FUZZ_CHECK(stem.front() == '0' || stem.size() > 5 ||
                    std::stoi(std::string(stem)) > kobu::kHighestMessageNumber);
  }
  return 0;
}
