/*
 * Turns the errno of a failed file operation into a FatalError, looking at the file system only
 * where errno alone cannot tell a missing file from a missing directory.
 */
#include "host/fatal_error.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "host/paths.h"

namespace kobu {

int ErrorNumberFromErrno(int errno_value, bool directory_missing) {
  switch (errno_value) {
    case ENOENT:
      return directory_missing ? kErrorPathNotFound : kErrorFileNotFound;
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kErrorPermissionDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kErrorDiskFull;
    case EMFILE:
    case ENFILE:
      return kErrorTooManyFiles;
    case EISDIR:
    case ENAMETOOLONG:
      return kErrorBadFileName;
    default:
      return kErrorDeviceIo;
  }
}

void ThrowFileError(int errno_value, const std::string& path) {
  bool directory_missing = false;
  // Only ENOENT makes the mapping read the flag, so other errors skip the lookup.
  if (errno_value == ENOENT) {
    // The directory may exist in another letter case: then the file is what
    // is missing.
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    const std::optional<std::filesystem::path> found =
        parent.empty() ? std::nullopt : ResolveExisting(parent);
    // A bare name such as "a.txt" has an empty parent and gives 53; "in/a.txt" gives 76 when "in"
    // is not found or is no directory. Passing `ec` keeps a failed check from throwing in place of
    // the FatalError.
    directory_missing = !parent.empty() && !(found && std::filesystem::is_directory(*found, ec));
  }
  throw FatalError(ErrorNumberFromErrno(errno_value, directory_missing),
                   path + ": " + std::generic_category().message(errno_value), path);
}

}  // namespace kobu
