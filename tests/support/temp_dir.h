// A fresh directory per test, removed when the test ends (also when an
// assertion fails), with small verbs for the files tests need.
#ifndef KOBU_TESTS_SUPPORT_TEMP_DIR_H_
#define KOBU_TESTS_SUPPORT_TEMP_DIR_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace kobu::testing {

class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  // Writes `content` to the file `name` (relative to the directory), making
  // its directories first.
  void Write(std::string_view name, std::string_view content) const;
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// Makes `directory` the current directory for the lifetime of the object.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::filesystem::path& directory);
  ~ScopedCurrentDirectory();

 private:
  std::filesystem::path saved_;
};

}  // namespace kobu::testing

#endif  // KOBU_TESTS_SUPPORT_TEMP_DIR_H_
