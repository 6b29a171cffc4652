// Names as configured (DOS forms or host paths) and their files on the host.
//
// A configured name may be a host path ("/var/spool/fido/netmail/") or a DOS
// form (".\KOBU_E.CFG", "C:\FIDO\NETMAIL\"): backslashes become "/", ".\" is
// the current directory and a drive letter stands for the file system root.
// Every name is then resolved component by component without regard to
// letter case: an exact match first, else the first case-insensitive match in
// name order. Texts shown on the console keep the form as configured.
#ifndef KOBU_HOST_PATHS_H_
#define KOBU_HOST_PATHS_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kobu {

// The host path of a configured name; no file system access.
std::filesystem::path MapPath(std::string_view configured);

// The existing file or directory that `path` names without regard to letter
// case, or nothing when there is none.
std::optional<std::filesystem::path> ResolveExisting(const std::filesystem::path& path);

// The path under which a file named `path` is to be created: the directories
// resolved as above, and the spelling of an existing case-insensitive match
// of the last component, else the spelling given.
std::filesystem::path ResolveForCreate(const std::filesystem::path& path);

// True when `a` and `b` name one existing directory (or file), however
// spelled: a second name, a link, another path to it.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// True when a and b are equal with letters a to z folded.
bool EqualFoldedAscii(std::string_view a, std::string_view b);

// Of a directory's names, read one by one into `best`, the one that stands
// for `name` written in any letter case: the first, in name order, of those
// equal to it folded (the exact spelling is looked for before).
void TakeFirstSpelling(std::string_view candidate, std::string_view name,
                       std::optional<std::string>& best);

}  // namespace kobu

#endif  // KOBU_HOST_PATHS_H_
