// Fixed texts of the request processor that several parts of a run show.
#ifndef KOBU_PROCESSOR_PROGRAM_TEXTS_H_
#define KOBU_PROCESSOR_PROGRAM_TEXTS_H_

#include <string_view>

#include "common/program_identity.h"  // kProgramName, kVersionText, kNoticeText

namespace kobu {

// The console row on which the phases of a run tell what they do.
inline constexpr int kMessageRow = 23;

inline constexpr std::string_view kErrorFileName = "KOBU_E.ERR";
inline constexpr std::string_view kServiceName = "KOBUSERVE_Enhanced";
inline constexpr std::string_view kListingFileName = "~~work~~.dir";
inline constexpr std::string_view kExportWorkFileName = "KOBUEWRK.TMP";
// A reply is written under this name in the netmail directory and then given
// its number; no tosser reads it, as it does not end in ".msg".
inline constexpr std::string_view kReplyTemporaryName = "KOBU_E.$$$";

}  // namespace kobu

#endif  // KOBU_PROCESSOR_PROGRAM_TEXTS_H_
