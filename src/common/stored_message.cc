/*
 * Converts stored-message headers between their fixed byte layout and a struct, and reads, marks
 * and opens the message files. Decoding and encoding go field by field through small
 * bounds-checked helpers that work on one header-sized buffer. A scan can open a file, take the
 * header and the start of the body in one read, mark the raw header bytes, and then pass the body
 * start on so that only a long body costs a second read. Marking works on the bytes as read and
 * not on a decoded struct, because decoding drops whatever follows the first NUL of a text field.
 */
#include "common/stored_message.h"

#include <algorithm>
#include <cerrno>

#include "host/fatal_error.h"

namespace kobu {
namespace fs = std::filesystem;

namespace {

using HeaderSpan = std::span<const std::uint8_t, kMessageHeaderSize>;

// The first 190 bytes of `data`, which holds at least as many.
MessageHeaderBytes HeaderBytesOf(std::string_view data) {
  // Left uninitialised because the transform below fills every element. Callers check the length
  // of `data` first, since this reads a full header without looking.
  MessageHeaderBytes bytes;
  std::transform(data.begin(), data.begin() + kMessageHeaderSize, bytes.begin(),
                 [](char c) { return static_cast<std::uint8_t>(c); });
  return bytes;
}

std::uint16_t ReadWord(HeaderSpan bytes, std::size_t offset) {
  // The offsets are the layout constants; the check guards a future typo.
  if (offset + 2 > bytes.size()) throw FatalError(kErrorSubscriptOutOfRange, "header word");
  // Low byte first: 81 01 gives 0181 hexadecimal. The last offset that passes the check is 188.
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

std::int16_t ReadSignedWord(HeaderSpan bytes, std::size_t offset) {
  // The cast keeps the bit pattern, so FF FF, which ReadWord returns as 65535, becomes -1.
  return static_cast<std::int16_t>(ReadWord(bytes, offset));
}

std::string ReadText(HeaderSpan bytes, std::size_t offset, std::size_t size) {
  if (offset + size > bytes.size()) throw FatalError(kErrorSubscriptOutOfRange, "header text");
  std::string text;
  // Stops at the first NUL or at the field's width, whichever comes first, so a completely filled
  // field is returned whole and never runs into the next one.
  for (std::size_t i = offset; i < offset + size && bytes[i] != 0; ++i) {
    text.push_back(static_cast<char>(bytes[i]));
  }
  return text;
}

void WriteWord(MessageHeaderBytes& bytes, std::size_t offset, std::uint16_t value) {
  if (offset + 2 > bytes.size()) throw FatalError(kErrorSubscriptOutOfRange, "header word");
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void WriteSignedWord(MessageHeaderBytes& bytes, std::size_t offset, std::int16_t value) {
  WriteWord(bytes, offset, static_cast<std::uint16_t>(value));
}

void WriteText(MessageHeaderBytes& bytes, std::size_t offset, std::size_t size,
               std::string_view text) {
  if (offset + size > bytes.size()) throw FatalError(kErrorSubscriptOutOfRange, "header text");
  for (std::size_t i = 0; i < size; ++i) {
    // Every byte of the field is written: text beyond `size` is cut without a closing NUL, and a
    // shorter text is followed by zeros to the end of the field.
    bytes[offset + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
  }
}

}  // namespace

// Mirrors DecodeMessageHeader: a field must use the same offset and width in both, or a header
// will not survive the round trip.
MessageHeaderBytes EncodeMessageHeader(const MessageHeader& header) {
  MessageHeaderBytes bytes{};
  WriteText(bytes, kFromUserNameOffset, kUserNameSize, header.from_user_name);
  WriteText(bytes, kToUserNameOffset, kUserNameSize, header.to_user_name);
  WriteText(bytes, kSubjectOffset, kSubjectSize, header.subject);
  WriteText(bytes, kDateTimeOffset, kDateTimeSize, header.date_time);
  WriteSignedWord(bytes, kTimesReadOffset, header.times_read);
  WriteSignedWord(bytes, kDestNodeOffset, header.dest_node);
  WriteSignedWord(bytes, kOrigNodeOffset, header.orig_node);
  WriteSignedWord(bytes, kCostOffset, header.cost);
  WriteSignedWord(bytes, kOrigNetOffset, header.orig_net);
  WriteSignedWord(bytes, kDestNetOffset, header.dest_net);
  WriteSignedWord(bytes, kDestZoneOffset, header.dest_zone);
  WriteSignedWord(bytes, kOrigZoneOffset, header.orig_zone);
  WriteSignedWord(bytes, kDestPointOffset, header.dest_point);
  WriteSignedWord(bytes, kOrigPointOffset, header.orig_point);
  WriteSignedWord(bytes, kReplyToOffset, header.reply_to);
  WriteWord(bytes, kAttributeOffset, header.attribute);
  WriteSignedWord(bytes, kNextReplyOffset, header.next_reply);
  return bytes;
}

MessageHeader DecodeMessageHeader(HeaderSpan bytes) {
  MessageHeader header;
  header.from_user_name = ReadText(bytes, kFromUserNameOffset, kUserNameSize);
  header.to_user_name = ReadText(bytes, kToUserNameOffset, kUserNameSize);
  header.subject = ReadText(bytes, kSubjectOffset, kSubjectSize);
  header.date_time = ReadText(bytes, kDateTimeOffset, kDateTimeSize);
  header.times_read = ReadSignedWord(bytes, kTimesReadOffset);
  header.dest_node = ReadSignedWord(bytes, kDestNodeOffset);
  header.orig_node = ReadSignedWord(bytes, kOrigNodeOffset);
  header.cost = ReadSignedWord(bytes, kCostOffset);
  header.orig_net = ReadSignedWord(bytes, kOrigNetOffset);
  header.dest_net = ReadSignedWord(bytes, kDestNetOffset);
  header.dest_zone = ReadSignedWord(bytes, kDestZoneOffset);
  header.orig_zone = ReadSignedWord(bytes, kOrigZoneOffset);
  header.dest_point = ReadSignedWord(bytes, kDestPointOffset);
  header.orig_point = ReadSignedWord(bytes, kOrigPointOffset);
  header.reply_to = ReadSignedWord(bytes, kReplyToOffset);
  header.attribute = ReadWord(bytes, kAttributeOffset);
  header.next_reply = ReadSignedWord(bytes, kNextReplyOffset);
  return header;
}

void SetReceivedBit(MessageHeaderBytes& bytes) {
  // Received is bit 2 of the low byte; the high byte stays as it was.
  bytes[kAttributeOffset] |= static_cast<std::uint8_t>(kAttributeReceived);
}

std::optional<MessageFile> MessageFile::Open(FileSystem& file_system, const fs::path& path,
                                             OpenMode mode) {
  if (std::optional<File> file = file_system.Open(path, mode)) {
    return MessageFile(std::move(*file));
  }
  // The name as given is missing; look for another spelling of it.
  std::optional<fs::path> found = file_system.FindExisting(path);
  // When the search returns the very name that was just tried, a second open would only repeat the
  // first, so the file counts as missing.
  if (!found || *found == path) return std::nullopt;
  if (std::optional<File> file = file_system.Open(*found, mode)) {
    return MessageFile(std::move(*file));
  }
  // The file found by the search can disappear before it is opened; that too is reported as
  // missing.
  return std::nullopt;
}

std::optional<MessageFile> MessageFile::OpenExisting(FileSystem& file_system,
                                                     const fs::path& path) {
  return Open(file_system, path, OpenMode::kReadWrite);
}

std::optional<MessageFile> MessageFile::OpenToTake(FileSystem& file_system, const fs::path& path,
                                                   bool listed_regular) {
  // Open uses this mode for both attempts, so a file found under another spelling is held to the
  // same restriction.
  return Open(file_system, path,
              listed_regular ? OpenMode::kReadWriteListedRegular : OpenMode::kReadWriteRegular);
}

std::optional<MessageHeaderBytes> ReadMessageHeaderBytes(const MessageFile& file) {
  const std::string data = file.ReadAt(0, kMessageHeaderSize);
  // ReadAt returns fewer bytes where the file ends, so a short result means there is no complete
  // header.
  if (data.size() < kMessageHeaderSize) return std::nullopt;
  return HeaderBytesOf(data);
}

MessageHeader ReadMessageHeader(FileSystem& file_system, const fs::path& path) {
  std::optional<MessageFile> file = MessageFile::OpenExisting(file_system, path);
  // This call has to throw, because the next line dereferences `file`.
  if (!file) ThrowFileError(ENOENT, path.string());
  std::optional<MessageHeaderBytes> bytes = ReadMessageHeaderBytes(*file);
  if (!bytes)
    throw FatalError(kErrorInputPastEnd, path.string() + ": shorter than a header", path.string());
  file->Close();
  return DecodeMessageHeader(*bytes);
}

// The caller's copy is changed before the write, so it already carries the bit if WriteAt throws.
void MarkReceived(MessageFile& file, MessageHeaderBytes& header_bytes) {
  SetReceivedBit(header_bytes);
  file.WriteAt(
      0, std::string_view(reinterpret_cast<const char*>(header_bytes.data()), header_bytes.size()));
}

std::string ReadMessageBody(const MessageFile& file) {
  return ReadMessageBody(file, file.ReadAt(kMessageHeaderSize, kBodyFirstRead));
}

// `start` must be the result of a first read of kBodyFirstRead bytes at the body's offset; any
// other length is taken to be the whole body.
std::string ReadMessageBody(const MessageFile& file, std::string start) {
  // A first read that came back full may have stopped short of the end.
  if (start.size() == kBodyFirstRead) {
    // A 5000-byte body arrives as 4096 and then 904 bytes. One of exactly 4096 gets an empty
    // second read. The two sizes together never exceed kBodyReadLimit.
    start += file.ReadAt(kMessageHeaderSize + kBodyFirstRead, kBodyReadLimit - kBodyFirstRead);
  }
  return start;
}

std::optional<MessageStart> ReadMessageStart(const MessageFile& file) {
  // Asks for 190 + 4096 = 4286 bytes. A 200-byte file yields a 10-byte body, and a 190-byte file
  // an empty one.
  std::string data = file.ReadAt(0, kMessageHeaderSize + kBodyFirstRead);
  if (data.size() < kMessageHeaderSize) return std::nullopt;
  MessageStart start;
  start.header = HeaderBytesOf(data);
  // The header has been copied out by now, so removing it leaves just the body's bytes, whose
  // count tells ReadMessageBody whether to read on.
  data.erase(0, kMessageHeaderSize);
  start.body = std::move(data);
  return start;
}

}  // namespace kobu
