/*
 * Checks the fixed 190-byte header of a stored message and the body behind it, first in memory and
 * then through files. The in-memory tests encode a MessageHeader or decode prepared bytes, and
 * compare with literal offsets and values, so that the same mistake in both directions still
 * shows. The file tests write a message into a fresh temporary directory, open it as a MessageFile
 * and read header and body through that one object. An absent or short file gives an empty
 * optional there, while ReadMessageHeader, which takes a path, throws FatalError.
 */
#include "common/stored_message.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "host/fatal_error.h"
#include "host/files.h"
#include "support/host_file_system.h"
#include "support/message_files.h"
#include "support/temp_dir.h"

namespace kobu {
namespace {

using testing::HeaderText;
using testing::HostFileSystem;
using testing::MessageFileBytes;
using testing::NetmailHeader;
using testing::ScopedTempDir;

// Text shorter than a header leaves the remaining bytes zero, and anything past the header is
// ignored, so the content of a whole message file can be passed in.
MessageHeaderBytes BytesOf(std::string_view text) {
  MessageHeaderBytes bytes{};
  for (std::size_t i = 0; i < bytes.size() && i < text.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(text[i]);
  }
  return bytes;
}

// Reads a word as unsigned, independently of DecodeMessageHeader: bytes 0x81, 0x01 give 129 + 256
// * 1 = 385, which is 0x0181. The caller keeps offset + 1 inside the header.
int WordAt(const MessageHeaderBytes& bytes, std::size_t offset) {
  return bytes[offset] + 256 * bytes[offset + 1];
}

// Each field gets a value of its own with unequal low and high bytes, so two swapped fields or a
// swapped byte order both fail.
TEST(StoredMessageTest, EncodePlacesEveryWordLowByteFirst) {
  MessageHeader header;
  header.times_read = 0x0102;
  header.dest_node = 0x0304;
  header.orig_node = 0x0506;
  header.cost = 0x0708;
  header.orig_net = 0x090A;
  header.dest_net = 0x0B0C;
  header.dest_zone = 0x0D0E;
  header.orig_zone = 0x0F10;
  header.dest_point = 0x1112;
  header.orig_point = 0x1314;
  header.reply_to = 0x1516;
  header.attribute = 0x0181;
  header.next_reply = 0x1718;
  const struct {
    const char* field;
    std::size_t offset;
    int value;
  } kCases[] = {
      {"timesRead", 164, 0x0102}, {"destNode", 166, 0x0304}, {"origNode", 168, 0x0506},
      {"cost", 170, 0x0708},      {"origNet", 172, 0x090A},  {"destNet", 174, 0x0B0C},
      {"destZone", 176, 0x0D0E},  {"origZone", 178, 0x0F10}, {"destPoint", 180, 0x1112},
      {"origPoint", 182, 0x1314}, {"replyTo", 184, 0x1516},  {"attribute", 186, 0x0181},
      {"nextReply", 188, 0x1718},
  };
  const MessageHeaderBytes bytes = EncodeMessageHeader(header);
  for (const auto& c : kCases) {
    // For times_read, 0x0102 must be stored as 0x02 at offset 164 and 0x01 at offset 165.
    EXPECT_EQ(bytes[c.offset], c.value & 0xFF) << c.field;
    EXPECT_EQ(bytes[c.offset + 1], c.value >> 8) << c.field;
  }
  const MessageHeader decoded = DecodeMessageHeader(bytes);
  EXPECT_EQ(decoded.dest_net, 0x0B0C);
  EXPECT_EQ(decoded.orig_point, 0x1314);
  EXPECT_EQ(decoded.attribute, 0x0181);
}

// The four text fields are 36, 36, 72 and 20 bytes wide and fill offsets 0 to 163, right up to the
// first word at 164.
TEST(StoredMessageTest, EncodePadsTextFieldsWithNulAndCutsLongOnes) {
  MessageHeader header;
  header.from_user_name = "JOHN SMITH";
  header.to_user_name = std::string(40, 'K');
  header.subject = "Apple Pie";
  header.date_time = "07 Mar 96  12:34:56";
  const MessageHeaderBytes bytes = EncodeMessageHeader(header);
  const std::string text = HeaderText(bytes);
  EXPECT_EQ(text.substr(0, 36), "JOHN SMITH" + std::string(26, '\0'));
  EXPECT_EQ(text.substr(36, 36), std::string(36, 'K'));  // cut, no NUL
  EXPECT_EQ(text.substr(72, 72), "Apple Pie" + std::string(63, '\0'));
  // The date text has 19 characters, so its 20-byte field keeps exactly one NUL.
  EXPECT_EQ(text.substr(144, 20), std::string("07 Mar 96  12:34:56") + '\0');
}

// Each replacement below is as long as what it replaces, which keeps the later fields at their
// offsets.
TEST(StoredMessageTest, DecodeReadsNamesUpToTheFirstNul) {
  std::string raw(kMessageHeaderSize, '\0');
  // The length 12 is given because a string built from the bare literal would end at the NUL and
  // lose the junk that decoding has to ignore.
  raw.replace(0, 12, std::string("sysop\0junk!!", 12));
  raw.replace(36, 36, std::string(36, 'x'));  // fills the field: no NUL at all
  raw.replace(72, 5, "Hello");
  const MessageHeader header = DecodeMessageHeader(BytesOf(raw));
  EXPECT_EQ(header.from_user_name, "sysop");  // letter case as stored
  // With no NUL in the field, its width must end the name; otherwise "Hello" from the subject
  // field behind it would be joined on.
  EXPECT_EQ(header.to_user_name, std::string(36, 'x'));
  EXPECT_EQ(header.to_user_name.size(), 36u);
  EXPECT_EQ(header.subject, "Hello");
  EXPECT_EQ(header.date_time, "");
}

// Words are two's complement: 0xFF, 0xFF is 65535 - 65536 = -1, and 0x00, 0x80 is 32768 - 65536 =
// -32768. The row with 0xFA, 0x00 shows that a high bit in the low byte alone does not make the
// word negative.
TEST(StoredMessageTest, DecodeReadsWordsAsSigned) {
  const struct {
    std::uint8_t low;
    std::uint8_t high;
    int expected;
  } kCases[] = {
      {0xFF, 0xFF, -1},  {0x00, 0x80, -32768}, {0xFF, 0x7F, 32767},
      {0xFA, 0x00, 250}, {0x00, 0x01, 256},
  };
  for (const auto& c : kCases) {
    MessageHeaderBytes bytes{};
    bytes[kDestNetOffset] = c.low;
    bytes[kDestNetOffset + 1] = c.high;
    EXPECT_EQ(DecodeMessageHeader(bytes).dest_net, c.expected) << c.expected;
  }
}

// The received bit is 0x0004, so 0x0181 becomes 0x0185 and the bits already set stay.
TEST(StoredMessageTest, SetReceivedChangesOnlyTheLowByteOfTheAttribute) {
  const struct {
    std::uint16_t before;
    std::uint16_t after;
  } kCases[] = {{0x0181, 0x0185}, {0x0100, 0x0104}, {0x0000, 0x0004}};
  for (const auto& c : kCases) {
    MessageHeader header = NetmailHeader("KOBUSERVE", "JOHN", 250, 10);
    header.attribute = c.before;
    MessageHeaderBytes bytes = EncodeMessageHeader(header);
    const MessageHeaderBytes original = bytes;
    SetReceivedBit(bytes);
    EXPECT_EQ(WordAt(bytes, kAttributeOffset), c.after) << c.before;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // Only the low byte is skipped, so the attribute's high byte at the next offset is also held
      // to its old value.
      if (i == kAttributeOffset) continue;
      EXPECT_EQ(bytes[i], original[i]) << c.before << " at " << i;
    }
  }
}

TEST(StoredMessageTest, MarkReceivedWritesBackOnlyTheHeaderAsRead) {
  ScopedTempDir dir;
  // Bytes after the NUL of a name field survive the mark: the 190 bytes as
  // read go back, not a re-encoded header.
  std::string header = HeaderText(EncodeMessageHeader(NetmailHeader("KOBUSERVE", "JOHN", 250, 10)));
  // The sender's name "JOHN" ends at offset 4, so offsets 10 to 13 are inside its 36-byte field
  // but behind the NUL. Decoding and encoding again would turn them into NULs.
  header.replace(10, 4, "junk");
  // Stores 0x0181 low byte first, with the received bit still clear.
  header[kAttributeOffset] = '\x81';
  header[kAttributeOffset + 1] = '\x01';
  // The explicit length 28 keeps the NUL and the tail behind it in the body.
  const std::string body("GET: Pie\r\0tail after the NUL", 28);
  dir.Write("5.MSG", header + body);

  std::optional<MessageFile> file = MessageFile::OpenExisting(HostFileSystem(), dir / "5.MSG");
  ASSERT_TRUE(file);
  std::optional<MessageHeaderBytes> bytes = ReadMessageHeaderBytes(*file);
  ASSERT_TRUE(bytes);
  EXPECT_FALSE(DecodeMessageHeader(*bytes).received());
  MarkReceived(*file, *bytes);
  // The body is read after the mark through the same object, so writing the header must neither
  // move the start of the body nor change it.
  EXPECT_EQ(ReadMessageBody(*file), body);
  file->Close();

  // The expected file differs from the one written in a single byte, 0x81 to 0x85.
  std::string expected = header + body;
  expected[kAttributeOffset] = '\x85';
  EXPECT_EQ(dir.Read("5.MSG"), expected);
  EXPECT_TRUE(ReadMessageHeader(HostFileSystem(), dir / "5.MSG").received());
}

// Reaching the end of the file right after a whole header counts as an empty body, not as an
// error.
TEST(StoredMessageTest, HeaderOnlyFileHasAnEmptyBody) {
  ScopedTempDir dir;
  dir.Write("1.MSG", MessageFileBytes(NetmailHeader("KOBUSERVE", "JOHN", 250, 10), ""));
  std::optional<MessageFile> file = MessageFile::OpenExisting(HostFileSystem(), dir / "1.MSG");
  ASSERT_TRUE(file);
  ASSERT_TRUE(ReadMessageHeaderBytes(*file));
  EXPECT_EQ(ReadMessageBody(*file), "");
}

TEST(StoredMessageTest, BodyIsEverythingAfterTheHeaderUnchanged) {
  ScopedTempDir dir;
  std::string body = "\x01MSGID: 2:250/99.3 1a2b3c4d\rHELP\r\n";
  // NUL, 0xFF and 0x01 must come through as they are; the length 3 keeps the leading NUL from
  // ending the string.
  body += std::string("\0\xff\x01", 3);
  body += std::string(100000, 'x');  // longer than one read
  dir.Write("2.MSG", MessageFileBytes(NetmailHeader("KOBUSERVE", "JOHN", 250, 10), body));
  std::optional<MessageFile> file = MessageFile::OpenExisting(HostFileSystem(), dir / "2.MSG");
  ASSERT_TRUE(file);
  // No header read comes before this one: ReadMessageBody finds the start of the body itself.
  EXPECT_EQ(ReadMessageBody(*file), body);
}

// The body comes with one read when it fits, with more when it does not:
// the same bytes for bodies ending before, at and after the first read, up
// to the read limit; a longer body gives its first kBodyReadLimit bytes.
TEST(StoredMessageTest, TheBodyIsWholeWhereverItEndsUpToTheLimit) {
  ScopedTempDir dir;
  const MessageHeader header = NetmailHeader("KOBUSERVE", "JOHN", 250, 10);
  const std::size_t kBodySizes[] = {0,
                                    1,
                                    kBodyFirstRead - 1,
                                    kBodyFirstRead,
                                    kBodyFirstRead + 1,
                                    3 * kBodyFirstRead + 7,
                                    kBodyReadLimit - 1,
                                    kBodyReadLimit,
                                    kBodyReadLimit + 1,
                                    3 * kBodyReadLimit + 5};
  for (std::size_t size : kBodySizes) {
    std::string body(size, '\0');
    // The bytes step by 7 and wrap at 256 (byte 37 is 259 - 256 = 3), so neighbours differ and a
    // byte lost or doubled where two reads meet changes the text.
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i * 7);
    dir.Write("5.MSG", MessageFileBytes(header, body));
    std::optional<MessageFile> file = MessageFile::OpenExisting(HostFileSystem(), dir / "5.MSG");
    ASSERT_TRUE(file) << size;
    // The cut matters only for sizes above kBodyReadLimit; at one byte over, just the last byte is
    // missing.
    EXPECT_EQ(ReadMessageBody(*file), body.substr(0, kBodyReadLimit)) << size;
  }
}

// At 189 bytes the file is one short of a header. It still opens, and only the header read tells
// that it is too short.
TEST(StoredMessageTest, ShortAndMissingFiles) {
  ScopedTempDir dir;
  dir.Write("3.MSG", std::string(189, 'a'));
  std::optional<MessageFile> file = MessageFile::OpenExisting(HostFileSystem(), dir / "3.MSG");
  ASSERT_TRUE(file);
  EXPECT_FALSE(ReadMessageHeaderBytes(*file));
  try {
    ReadMessageHeader(HostFileSystem(), dir / "3.MSG");
    // Reached only when the call returns without throwing.
    FAIL() << "a short file has no header";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number(), kErrorInputPastEnd);
  }
  // A missing file is an empty optional here, but an error of its own number when the header is
  // asked for by path.
  EXPECT_FALSE(MessageFile::OpenExisting(HostFileSystem(), dir / "4.MSG"));
  try {
    ReadMessageHeader(HostFileSystem(), dir / "4.MSG");
    FAIL() << "a missing file has no header";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number(), kErrorFileNotFound);
  }
}

TEST(StoredMessageTest, OpenFindsAnotherLetterCaseOfTheName) {
  ScopedTempDir dir;
  dir.Write("17.msg", MessageFileBytes(NetmailHeader("KOBUSERVE", "JOHN", 250, 10), "HELP"));
  std::optional<MessageFile> file = MessageFile::OpenExisting(HostFileSystem(), dir / "17.MSG");
  ASSERT_TRUE(file);
  // The path is the name found on disk, not the one asked for.
  EXPECT_EQ(file->path().filename(), "17.msg");
  EXPECT_EQ(ReadMessageBody(*file), "HELP");
}

// Each row makes one kind of entry under the same name. OpenToTake has to return a writable file
// for the regular one and throw for the others.
TEST(StoredMessageTest, OnlyARegularFileIsOpenedToBeTaken) {
  const struct {
    const char* kind;
    void (*make)(const ScopedTempDir& dir);  // makes 9.MSG
    bool opened;                             // else FatalError 64, nothing opened
  } kCases[] = {
      {"regular file", [](const ScopedTempDir& dir) { dir.Write("9.MSG", "header"); }, true},
      {"FIFO", [](const ScopedTempDir& dir) { ::mkfifo((dir / "9.MSG").c_str(), 0644); }, false},
      {"directory",
       [](const ScopedTempDir& dir) { std::filesystem::create_directory(dir / "9.MSG"); }, false},
      {"symbolic link to a file",
       [](const ScopedTempDir& dir) {
         // The target is a regular file and the link is still refused, so it is the entry itself
         // that counts, not what it leads to.
         dir.Write("other", "header");
         std::filesystem::create_symlink(dir / "other", dir / "9.MSG");
       },
       false},
      {"dangling symbolic link",
       [](const ScopedTempDir& dir) {
         // A link to nothing is refused with an error, unlike a name that does not exist at all.
         std::filesystem::create_symlink(dir / "none", dir / "9.MSG");
       },
       false},
  };
  // Also when a listing showed a regular file there, and something else
  // took its place before the open: what is opened is checked.
  for (bool listed_regular : {false, true}) {
    for (const auto& c : kCases) {
      ScopedTempDir dir;
      c.make(dir);
      try {
        std::optional<MessageFile> file =
            MessageFile::OpenToTake(HostFileSystem(), dir / "9.MSG", listed_regular);
        // Getting here means nothing was thrown, which is right only for the regular file; the
        // handler below checks the opposite.
        EXPECT_TRUE(c.opened) << c.kind << listed_regular;
        ASSERT_TRUE(file) << c.kind << listed_regular;
        EXPECT_TRUE(file->writable()) << c.kind << listed_regular;
      } catch (const FatalError& error) {
        EXPECT_FALSE(c.opened) << c.kind << listed_regular;
        EXPECT_EQ(error.number(), kErrorBadFileName) << c.kind << listed_regular;
      }
    }
    // A file that is gone gives an empty optional with either flag, even when a listing had shown
    // it.
    ScopedTempDir dir;
    EXPECT_FALSE(MessageFile::OpenToTake(HostFileSystem(), dir / "9.MSG", listed_regular))
        << "missing";
  }
}

TEST(StoredMessageTest, EncodedHeaderOfANewFileReadsBack) {
  ScopedTempDir dir;
  MessageHeader header = NetmailHeader("JOHN SMITH", "KOBUSERVE", 250, 99, 250, 10);
  header.attribute = kReplyAttribute;
  header.dest_point = 3;
  dir.Write("18.MSG", HeaderText(EncodeMessageHeader(header)) + "text\r\n");

  const std::string written = dir.Read("18.MSG");
  ASSERT_EQ(written.size(), kMessageHeaderSize + 6);
  // Checks the literal value in the file, since a round trip alone would also pass with a wrong
  // constant. BytesOf drops the 6 bytes of body text.
  EXPECT_EQ(WordAt(BytesOf(written), kAttributeOffset), 0x0181);
  const MessageHeader read = ReadMessageHeader(HostFileSystem(), dir / "18.MSG");
  EXPECT_EQ(read.to_user_name, "JOHN SMITH");
  EXPECT_EQ(read.dest_point, 3);
  EXPECT_EQ(read.attribute, kReplyAttribute);
}

// A message file cut at every length is read without a crash: shorter than
// a header it has none, else the header decodes and the body is the rest.
TEST(StoredMessageTest, TruncatedFilesAreReadSafely) {
  ScopedTempDir dir;
  const std::string full = MessageFileBytes(NetmailHeader("KOBUSERVE", "JOHN SMITH", 250, 10),
                                            "\x01MSGID: 2:250/99.3 1a2b3c4d\rGET: Pie\r");
  // Both ends are included: the empty file and the uncut one.
  for (std::size_t length = 0; length <= full.size(); ++length) {
    dir.Write("9.MSG", full.substr(0, length));
    std::optional<MessageFile> file = MessageFile::OpenExisting(HostFileSystem(), dir / "9.MSG");
    ASSERT_TRUE(file) << length;
    std::optional<MessageHeaderBytes> bytes = ReadMessageHeaderBytes(*file);
    ASSERT_EQ(bytes.has_value(), length >= kMessageHeaderSize) << length;
    if (!bytes) continue;
    EXPECT_EQ(DecodeMessageHeader(*bytes).from_user_name, "JOHN SMITH") << length;
    // At length 190 the expected body is empty, at 200 it is the first 10 bytes.
    EXPECT_EQ(ReadMessageBody(*file), full.substr(kMessageHeaderSize, length - kMessageHeaderSize))
        << length;
  }
}

// The scan's one read of header and body start gives what the two reads
// give, at every length around the first read's end and at the limit.
TEST(StoredMessageTest, TheMessageStartAndItsBodyAreTheHeaderAndBodyReadApart) {
  ScopedTempDir dir;
  const std::string header =
      MessageFileBytes(NetmailHeader("KOBUSERVE", "JOHN SMITH", 250, 10), "");
  const std::size_t kLengths[] = {0,
                                  1,
                                  kBodyFirstRead - 1,
                                  kBodyFirstRead,
                                  kBodyFirstRead + 1,
                                  kBodyReadLimit,
                                  kBodyReadLimit + 1};
  for (const std::size_t length : kLengths) {
    std::string body(length, 'x');
    // Every 97th byte gets a letter that depends on its position (at 97, 97 % 26 = 19 gives 't'),
    // so a piece of body put in the wrong place can be noticed among the x's.
    for (std::size_t i = 0; i < length; i += 97) body[i] = static_cast<char>('a' + i % 26);
    dir.Write("9.MSG", header + body);
    std::optional<MessageFile> file = MessageFile::OpenToTake(HostFileSystem(), dir / "9.MSG");
    ASSERT_TRUE(file) << length;
    std::optional<MessageStart> start = ReadMessageStart(*file);
    ASSERT_TRUE(start) << length;
    EXPECT_EQ(DecodeMessageHeader(start->header).from_user_name, "JOHN SMITH") << length;
    // The start carries at most kBodyFirstRead bytes of body, even when the file holds more.
    EXPECT_EQ(start->body, body.substr(0, kBodyFirstRead)) << length;
    // The piece already read is handed over and the result is the whole body up to the limit. At
    // kBodyFirstRead + 1 a single byte is left to add. The start's body is moved from and must not
    // be used afterwards.
    EXPECT_EQ(ReadMessageBody(*file, std::move(start->body)), body.substr(0, kBodyReadLimit))
        << length;
  }
  // One byte short of a header there is no start at all, not a partial one.
  dir.Write("9.MSG", header.substr(0, kMessageHeaderSize - 1));
  std::optional<MessageFile> file = MessageFile::OpenToTake(HostFileSystem(), dir / "9.MSG");
  ASSERT_TRUE(file);
  EXPECT_FALSE(ReadMessageStart(*file));
}

}  // namespace
}  // namespace kobu
