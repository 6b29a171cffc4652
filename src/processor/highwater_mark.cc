#include "processor/highwater_mark.h"

#include <optional>
#include <string_view>

#include "host/fatal_error.h"

namespace kobu {

namespace {

constexpr std::string_view kMarkFromName = "CrashMail II";
constexpr std::string_view kMarkToName = "All";
constexpr std::string_view kMarkSubject = "HighWater mark";

}  // namespace

int HighwaterMarkOfHeader(const MessageHeaderBytes& bytes) {
  const MessageHeader header = DecodeMessageHeader(bytes);
  if (header.from_user_name != kMarkFromName || header.to_user_name != kMarkToName ||
      header.subject != kMarkSubject || header.reply_to < 0) {
    return 0;
  }
  return header.reply_to;
}

int HighwaterMark(FileSystem& files, const std::filesystem::path& netmail_directory) {
  std::optional<MessageFile> file;
  try {
    file = MessageFile::OpenExisting(files, netmail_directory / "1.msg");
  } catch (const FatalError& error) {
    // A FIFO (which would never give its header) or a directory is no mark;
    // the scan passes it over and names it.
    if (error.number() != kErrorBadFileName) throw;
  }
  if (!file) return 0;
  std::optional<MessageHeaderBytes> bytes = ReadMessageHeaderBytes(*file);
  if (!bytes) return 0;
  return HighwaterMarkOfHeader(*bytes);
}

}  // namespace kobu
