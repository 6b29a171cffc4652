// The one exception of both programs: a failure the run does not test for
// itself. It carries the number of the error table and is caught once, in main,
// by the fatal-error handler.
#ifndef KOBU_HOST_FATAL_ERROR_H_
#define KOBU_HOST_FATAL_ERROR_H_

#include <stdexcept>
#include <string>
#include <utility>

namespace kobu {

// Error numbers the programs raise themselves (texts in common/error_table.h).
inline constexpr int kErrorAbort = 0;  // orderly abort with a prepared message
inline constexpr int kErrorOverflow = 6;
inline constexpr int kErrorOutOfMemory = 7;
inline constexpr int kErrorSubscriptOutOfRange = 9;
inline constexpr int kErrorDuplicateDefinition = 10;
inline constexpr int kErrorInternal = 51;
inline constexpr int kErrorFileNotFound = 53;
inline constexpr int kErrorDeviceIo = 57;
inline constexpr int kErrorDiskFull = 61;
inline constexpr int kErrorInputPastEnd = 62;
inline constexpr int kErrorBadFileName = 64;
inline constexpr int kErrorBadRecordNumber = 63;
inline constexpr int kErrorTooManyFiles = 67;
inline constexpr int kErrorPermissionDenied = 70;
inline constexpr int kErrorPathFileAccess = 75;
inline constexpr int kErrorPathNotFound = 76;

class FatalError : public std::runtime_error {
 public:
  // `detail` says what failed (a path, a field); it is for tests and
  // debugging, the handler prints only the number and its table text.
  explicit FatalError(int number, const std::string& detail = "")
      : std::runtime_error(detail), number_(number) {}
  // A failure that concerns one file or directory: `path` names it, and the
  // handlers show it on a console line of its own after the error line.
  FatalError(int number, const std::string& detail, std::string path)
      : std::runtime_error(detail), number_(number), path_(std::move(path)) {}
  int number() const { return number_; }
  const std::string& path() const { return path_; }
  void set_path(std::string path) { path_ = std::move(path); }

 private:
  int number_;
  std::string path_;
};

// Runs `work`; a FatalError that escapes it naming no file is given `path`,
// the file whose content `work` reads (a configuration line, a language
// entry).
template <typename Work>
decltype(auto) NamingFile(const std::string& path, Work&& work) {
  try {
    return work();
  } catch (FatalError& error) {
    if (error.path().empty()) error.set_path(path);
    throw;
  }
}

// Maps an errno value from a failed file operation to the error table:
// missing file 53 (76 when `directory_missing`), access denied 70, full disk 61.
int ErrorNumberFromErrno(int errno_value, bool directory_missing = false);

// Throws the FatalError for a failed operation on `path`, from errno.
[[noreturn]] void ThrowFileError(int errno_value, const std::string& path);

}  // namespace kobu

#endif  // KOBU_HOST_FATAL_ERROR_H_
