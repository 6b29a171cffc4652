// FidoNet stored messages: one file per message in the netmail directory,
// named by its message number ("17.MSG"), a fixed 190-byte header followed by
// the message text.
//
// Header layout (FTS-0001, with zone and point words in its eight fill
// bytes). Numbers are 16-bit words, low byte first, read as signed values
// (FF FF is -1). Text fields are left-aligned and padded with NUL; a value
// that fills its whole field has no NUL.
//
//   offset size field            offset size field
//        0   36 fromUserName        174    2 destNet
//       36   36 toUserName          176    2 destZone
//       72   72 subject             178    2 origZone
//      144   20 dateTime            180    2 destPoint
//      164    2 timesRead           182    2 origPoint
//      166    2 destNode            184    2 replyTo
//      168    2 origNode            186    2 attribute
//      170    2 cost                188    2 nextReply
//      172    2 origNet
//
// The body is every byte from offset 190 to the end of the file: lines end
// with CR (replies we write end them CR LF), the text ends with a NUL, and
// the bytes after that NUL still belong to the body.
#ifndef KOBU_COMMON_STORED_MESSAGE_H_
#define KOBU_COMMON_STORED_MESSAGE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "host/file.h"
#include "host/file_system.h"

namespace kobu {

inline constexpr std::size_t kMessageHeaderSize = 190;

inline constexpr std::size_t kFromUserNameOffset = 0;
inline constexpr std::size_t kToUserNameOffset = 36;
inline constexpr std::size_t kUserNameSize = 36;
inline constexpr std::size_t kSubjectOffset = 72;
inline constexpr std::size_t kSubjectSize = 72;
inline constexpr std::size_t kDateTimeOffset = 144;
inline constexpr std::size_t kDateTimeSize = 20;
inline constexpr std::size_t kTimesReadOffset = 164;
inline constexpr std::size_t kDestNodeOffset = 166;
inline constexpr std::size_t kOrigNodeOffset = 168;
inline constexpr std::size_t kCostOffset = 170;
inline constexpr std::size_t kOrigNetOffset = 172;
inline constexpr std::size_t kDestNetOffset = 174;
inline constexpr std::size_t kDestZoneOffset = 176;
inline constexpr std::size_t kOrigZoneOffset = 178;
inline constexpr std::size_t kDestPointOffset = 180;
inline constexpr std::size_t kOrigPointOffset = 182;
inline constexpr std::size_t kReplyToOffset = 184;
inline constexpr std::size_t kAttributeOffset = 186;
inline constexpr std::size_t kNextReplyOffset = 188;

static_assert(kToUserNameOffset == kFromUserNameOffset + kUserNameSize);
static_assert(kSubjectOffset == kToUserNameOffset + kUserNameSize);
static_assert(kDateTimeOffset == kSubjectOffset + kSubjectSize);
static_assert(kTimesReadOffset == kDateTimeOffset + kDateTimeSize);
static_assert(kNextReplyOffset + 2 == kMessageHeaderSize);

// `attribute` bits the system uses; all others are neither tested nor set.
inline constexpr std::uint16_t kAttributePrivate = 1;     // bit 0
inline constexpr std::uint16_t kAttributeReceived = 4;    // bit 2
inline constexpr std::uint16_t kAttributeKillSent = 128;  // bit 7
inline constexpr std::uint16_t kAttributeLocal = 256;     // bit 8
// Every reply carries Private, KillSent and Local: 0181 hexadecimal.
inline constexpr std::uint16_t kReplyAttribute =
    kAttributePrivate | kAttributeKillSent | kAttributeLocal;

// The extension of stored-message file names as this system writes it.
inline constexpr std::string_view kMessageExtension = ".MSG";

using MessageHeaderBytes = std::array<std::uint8_t, kMessageHeaderSize>;

// The header's fields. Names hold the bytes before the first NUL of their
// field (all of it when there is none), in the letter case stored; the
// intake folds them to upper case itself. `attribute` is a set of bits and
// so kept unsigned; every other word is signed.
struct MessageHeader {
  std::string from_user_name;
  std::string to_user_name;
  std::string subject;
  std::string date_time;
  std::int16_t times_read = 0;
  std::int16_t dest_node = 0;
  std::int16_t orig_node = 0;
  std::int16_t cost = 0;
  std::int16_t orig_net = 0;
  std::int16_t dest_net = 0;
  std::int16_t dest_zone = 0;
  std::int16_t orig_zone = 0;
  std::int16_t dest_point = 0;
  std::int16_t orig_point = 0;
  std::int16_t reply_to = 0;
  std::uint16_t attribute = 0;
  std::int16_t next_reply = 0;

  bool received() const { return (attribute & kAttributeReceived) != 0; }
};

// The 190 header bytes. Text fields longer than their width are cut to it;
// shorter ones are padded with NUL.
MessageHeaderBytes EncodeMessageHeader(const MessageHeader& header);

MessageHeader DecodeMessageHeader(std::span<const std::uint8_t, kMessageHeaderSize> bytes);

// Sets `Received` in header bytes as read, changing only the attribute's low
// byte (0181 becomes 0185, 0100 becomes 0104); every other byte stays.
void SetReceivedBit(MessageHeaderBytes& bytes);

// An open stored-message file. One open serves the header read, the mark
// and the body read of the scan. Opened for reading and writing where the
// file allows it, else for reading only (writing then fails with error 70).
class MessageFile {
 public:
  // Opens an existing message file; its name is tried as given first, then
  // without regard to letter case. Nothing when it does not exist; other
  // failures throw FatalError.
  static std::optional<MessageFile> OpenExisting(FileSystem& file_system,
                                                 const std::filesystem::path& path);
  // As OpenExisting, for the scan, which may mark the message: only a
  // regular file, never through a symbolic link (one that points out of the
  // netmail folder would get its target marked). Any other kind of file
  // throws FatalError 64 without being opened; a file that may not be
  // written is opened for reading only (writable() is false).
  // With `listed_regular`, the caller's listing of the directory has just
  // shown the name to be a regular file, and no look is taken before the
  // open (what is opened is still checked).
  static std::optional<MessageFile> OpenToTake(FileSystem& file_system,
                                               const std::filesystem::path& path,
                                               bool listed_regular = false);

  const std::filesystem::path& path() const { return file_.path(); }
  // False when the file could be opened for reading only.
  bool writable() const { return file_.writable(); }
  // Up to `size` bytes from `offset`; fewer where the file ends.
  std::string ReadAt(std::uintmax_t offset, std::size_t size) const {
    return file_.ReadAt(offset, size);
  }
  // All bytes from `offset` to the end of the file.
  std::string ReadFrom(std::uintmax_t offset) const { return file_.ReadFrom(offset); }
  void WriteAt(std::uintmax_t offset, std::string_view data) { file_.WriteAt(offset, data); }
  // Closes now; a failure to close (a delayed write error) throws.
  void Close() { file_.Close(); }

 private:
  explicit MessageFile(File file) : file_(std::move(file)) {}
  static std::optional<MessageFile> Open(FileSystem& file_system, const std::filesystem::path& path,
                                         OpenMode mode);

  File file_;
};

// `ReadMessageHeader` on an open file: the 190 header bytes, or nothing when
// the file is shorter than a header (it is then no stored message).
std::optional<MessageHeaderBytes> ReadMessageHeaderBytes(const MessageFile& file);

// `ReadMessageHeader`: opens the file, reads and decodes the header, closes
// it. Throws 53 when the file is missing, 62 when it is shorter than 190.
MessageHeader ReadMessageHeader(FileSystem& file_system, const std::filesystem::path& path);

// `MarkReceived`: sets `Received` in `header_bytes` (the bytes as read from
// `file`) and writes those 190 bytes back at offset 0. The body is not
// touched, and neither is any header byte but the attribute's low byte.
void MarkReceived(MessageFile& file, MessageHeaderBytes& header_bytes);

// `ReadMessageBody`: the bytes from offset 190 to the end of the file,
// unchanged, but no more than `kBodyReadLimit` of them; empty for a file
// that holds only its header. Most bodies come with one read of
// `kBodyFirstRead` bytes; only a longer one needs more.
//
// The limit bounds what one message costs the intake (its memory and the
// time of the command search) whatever its size: a request is a few lines,
// and 1 MiB holds thirty times the longest reply (32,767 bytes) quoted in
// full with the commands after it. Commands and kludge lines beyond it are
// not seen.
inline constexpr std::size_t kBodyFirstRead = 4096;
inline constexpr std::size_t kBodyReadLimit = std::size_t{1} << 20;
std::string ReadMessageBody(const MessageFile& file);

// The header and the first `kBodyFirstRead` bytes of the body, with one
// read: what the scan reads of every message, whose body it may need.
// Nothing when the file is shorter than a header.
struct MessageStart {
  MessageHeaderBytes header;
  std::string body;  // the start of the body, or all of it
};
std::optional<MessageStart> ReadMessageStart(const MessageFile& file);
// ReadMessageBody, given what ReadMessageStart read of it.
std::string ReadMessageBody(const MessageFile& file, std::string start);

}  // namespace kobu

#endif  // KOBU_COMMON_STORED_MESSAGE_H_
