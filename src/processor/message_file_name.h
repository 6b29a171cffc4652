// The names of stored-message files in the netmail directory. A message file
// is named by its message number, 1 to 32767 in decimal digits without
// leading zeros, followed by ".MSG" in any letter case, so the "17.msg" that
// tossers on Linux write is message 17. Digits and ".MSG" that give no such
// number ("0.msg", "007.msg", "40000.msg") name a file that looks like a
// message but can never be taken: the scan names it to the sysop.
#ifndef KOBU_PROCESSOR_MESSAGE_FILE_NAME_H_
#define KOBU_PROCESSOR_MESSAGE_FILE_NAME_H_

#include <string_view>

#include "common/integer_limits.h"

namespace kobu {

inline constexpr int kHighestMessageNumber = kHighestInteger;

enum class MessageNameKind {
  kMessage,   // a message number: the scan takes the file
  kUnusable,  // decimal digits and ".MSG", but not a message number
  kOther,     // any other name: not a stored message
};

struct MessageFileName {
  MessageNameKind kind = MessageNameKind::kOther;
  int number = 0;  // the message number; 0 unless kind is kMessage
};

// What the file name `name` (no directory part) is to the scan. Takes any
// bytes.
MessageFileName ParseMessageFileName(std::string_view name);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_MESSAGE_FILE_NAME_H_
