/*
 * Turns configured names into host paths and finds the files they mean when letter case differs.
 * MapPath only rewrites text. ResolveExisting walks from the root or the current directory, asking
 * FindInDirectory for each named component; ResolveForCreate uses that walk for the parent and
 * falls back to the spelling given when the last component has no match.
 */
#include "host/paths.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace kobu {
namespace fs = std::filesystem;

namespace {

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool Exists(const fs::path& p) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as existing; a status that
  // cannot be read counts as absent.
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// The entry of `directory` whose name equals `name` without regard to case,
// preferring the exact spelling, else the first in name order.
std::optional<fs::path> FindInDirectory(const fs::path& directory, const std::string& name) {
  const fs::path exact = directory / name;
  if (Exists(exact)) return exact;
  std::error_code ec;
  fs::directory_iterator it(directory.empty() ? fs::path(".") : directory, ec);
  if (ec) return std::nullopt;
  std::optional<std::string> best;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    TakeFirstSpelling(it->path().filename().string(), name, best);
  }
  if (!best) return std::nullopt;
  return directory / *best;
}

}  // namespace

void TakeFirstSpelling(std::string_view candidate, std::string_view name,
                       std::optional<std::string>& best) {
  // Names compare by byte: of NETMAIL and Netmail the first wins, whatever order the directory
  // gives them in.
  if (EqualFoldedAscii(candidate, name) && (!best || candidate < *best)) best = candidate;
}

bool EqualFoldedAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

fs::path MapPath(std::string_view configured) {
  std::string text(configured);
  std::replace(text.begin(), text.end(), '\\', '/');
  // C:\FIDO and C:FIDO both become /FIDO, and C: alone becomes /.
  if (text.size() >= 2 && text[1] == ':' &&
      ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
    text.erase(0, 2);
    if (text.empty() || text[0] != '/') text.insert(text.begin(), '/');
  }
  return fs::path(text);
}

std::optional<fs::path> ResolveExisting(const fs::path& path) {
  if (Exists(path)) return path;
  // Empty for a relative path, which FindInDirectory reads as the current directory.
  fs::path resolved = path.root_path();
  for (const fs::path& part : path.relative_path()) {
    const std::string name = part.string();
    if (name.empty()) continue;  // the end of a directory name written with a final "/"
    if (name == "." || name == "..") {
      resolved /= name;
      continue;
    }
    std::optional<fs::path> next = FindInDirectory(resolved, name);
    if (!next) return std::nullopt;
    resolved = *next;
  }
  return resolved;
}

fs::path ResolveForCreate(const fs::path& path) {
  if (Exists(path)) return path;
  const fs::path leaf = path.filename();
  // A path ending in a slash has no last component to match.
  if (leaf.empty()) return path;
  fs::path parent = path.parent_path();
  if (!parent.empty()) {
    std::optional<fs::path> found = ResolveExisting(parent);
    if (!found) return path;  // creating fails later with "path not found"
    parent = *found;
  }
  std::optional<fs::path> match = FindInDirectory(parent, leaf.string());
  if (match) return *match;
  return parent.empty() ? leaf : parent / leaf;
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  // With an error code passed in, a path that does not exist gives false rather than an exception.
  return fs::equivalent(a, b, error);
}

}  // namespace kobu
