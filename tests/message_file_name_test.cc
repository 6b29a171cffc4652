/*
 * Checks how ParseMessageFileName sorts a file name into one of three kinds and which number it
 * returns. A table pairs each name with its expected result, and one loop compares both fields.
 */
#include "processor/message_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace kobu {
namespace {

TEST(MessageFileNameTest, TellsMessagesFromUnusableAndOtherNames) {
  // Digits followed by .MSG in any letter case make a message when the number is 1 to 32767
  // without leading zeros. Other all-digit names are unusable, even with too many digits for 64
  // bits, and the number is then 0.
  const struct {
    // A std::string built with an explicit length keeps the NUL in the last name.
    std::string name;
    MessageNameKind kind;
    int number;
  } kCases[] = {
      {"1.MSG", MessageNameKind::kMessage, 1},
      {"17.msg", MessageNameKind::kMessage, 17},
      {"9.mSg", MessageNameKind::kMessage, 9},
      {"32767.MSG", MessageNameKind::kMessage, 32767},
      {"32768.MSG", MessageNameKind::kUnusable, 0},
      {"40000.msg", MessageNameKind::kUnusable, 0},
      {"99999999999999999999.msg", MessageNameKind::kUnusable, 0},
      {"0.msg", MessageNameKind::kUnusable, 0},
      {"007.msg", MessageNameKind::kUnusable, 0},
      {"00.MSG", MessageNameKind::kUnusable, 0},
      {".MSG", MessageNameKind::kOther, 0},
      {"MSG", MessageNameKind::kOther, 0},
      {"", MessageNameKind::kOther, 0},
      {"x.MSG", MessageNameKind::kOther, 0},
      {"1x.MSG", MessageNameKind::kOther, 0},
      {"-1.MSG", MessageNameKind::kOther, 0},
      {" 1.MSG", MessageNameKind::kOther, 0},
      {"1.MSG.BAK", MessageNameKind::kOther, 0},
      {"1.MS", MessageNameKind::kOther, 0},
      {"1MSG", MessageNameKind::kOther, 0},
      {"1.TXT", MessageNameKind::kOther, 0},
      {std::string("1\0.MSG", 6), MessageNameKind::kOther, 0},
  };
  for (const auto& c : kCases) {
    const MessageFileName parsed = ParseMessageFileName(c.name);
    EXPECT_EQ(parsed.kind, c.kind) << c.name;
    EXPECT_EQ(parsed.number, c.number) << c.name;
  }
}

}  // namespace
}  // namespace kobu
