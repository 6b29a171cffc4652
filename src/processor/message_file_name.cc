#include "processor/message_file_name.h"

#include "common/stored_message.h"
#include "host/paths.h"

namespace kobu {

MessageFileName ParseMessageFileName(std::string_view name) {
  if (name.size() <= kMessageExtension.size()) return {};
  const std::string_view extension = name.substr(name.size() - kMessageExtension.size());
  if (!EqualFoldedAscii(extension, kMessageExtension)) return {};
  const std::string_view digits = name.substr(0, name.size() - kMessageExtension.size());
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return {};
    // Beyond the highest number the value is not needed, only that it is too
    // large; so a long run of digits cannot overflow.
    if (number <= kHighestMessageNumber) number = number * 10 + (c - '0');
  }
  if (digits.front() == '0' || number > kHighestMessageNumber) {
    return {MessageNameKind::kUnusable, 0};
  }
  return {MessageNameKind::kMessage, number};
}

}  // namespace kobu
