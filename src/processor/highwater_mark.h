// The highwater mark some tossers keep in message 1 of the netmail
// directory: a stored message from "CrashMail II" to "All" with the subject
// "HighWater mark" whose `replyTo` word holds the highest message number the
// tosser has looked at. Messages numbered at or below it are never exported,
// so replies must be numbered above it.
#ifndef KOBU_PROCESSOR_HIGHWATER_MARK_H_
#define KOBU_PROCESSOR_HIGHWATER_MARK_H_

#include <filesystem>

#include "common/stored_message.h"
#include "host/file_system.h"

namespace kobu {

// The number in the mark when `header` is the header of one, else 0.
int HighwaterMarkOfHeader(const MessageHeaderBytes& header);

// The number in the mark of "1.MSG" in `netmail_directory` (any letter
// case), or 0 when there is no such mark.
int HighwaterMark(FileSystem& files, const std::filesystem::path& netmail_directory);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_HIGHWATER_MARK_H_
