// The name and version of the system, as its programs and its recipe
// exports show them.
#ifndef KOBU_COMMON_PROGRAM_IDENTITY_H_
#define KOBU_COMMON_PROGRAM_IDENTITY_H_

#include <string_view>

namespace kobu {

inline constexpr std::string_view kProgramName = "KOBU_E";
inline constexpr std::string_view kVersionText = "1.00";
// Ends the banner, the Origin line and the first line of an exported recipe.
inline constexpr std::string_view kNoticeText = " - FidoNet recipe robot";

}  // namespace kobu

#endif  // KOBU_COMMON_PROGRAM_IDENTITY_H_
