// The baselines of the request benchmark, done as plainly as possible.
//   run: the work of answering the request messages one at a time. It reads
//     every request message once, makes one in-memory substring pass per
//     request over the titles (GET:, ALL:) or the categories (CAT:) of
//     INDEX.MME, read once, and writes each reply that KOBU_E wrote with one
//     write.
//   copy: the physical limit of a request run: it reads the same messages
//     and writes the same reply bytes, with no search at all.
//   durable: the physical limit of a request run that loses no request: as
//     copy, in the netmail directory itself, then the one sync that puts the
//     replies on disk before any message is marked, the mark of every
//     message (its attribute, in place) and the sync that keeps the marks.
//
//   request_baseline collect <netmail dir> <first reply number> <replies file>
//     Gathers the replies KOBU_E wrote (message numbers from the first reply
//     number on) into one file: a line with their count, a line
//     "<name> <length>" per reply, then their bytes one after the other.
//   request_baseline same <replies file> <replies file>
//     Exits 0 when both hold the same replies under the same names, byte for
//     byte but for each header's date and each MSGID's serial (which differ
//     between two runs), else 1.
//   request_baseline run <messages dir> <count> <INDEX.MME> <replies file> <out dir>
//   request_baseline copy <messages dir> <count> <replies file> <out dir>
//   request_baseline durable <netmail dir> <count> <replies file>
//     The timed work; messages are 1.msg .. <count>.msg; replies go to <out dir>
//     (durable: to the netmail directory).
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kHeaderSize = 190;
constexpr std::size_t kIndexRecordSize = 634;
constexpr std::size_t kTitleWidth = 60;
constexpr std::size_t kCategoryOffsets[] = {61, 73, 85, 97, 109};
constexpr std::size_t kCategoryWidth = 11;

[[noreturn]] void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

std::string ReadWhole(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) Fail(path);
  struct stat st;
  if (fstat(fd, &st) != 0) Fail(path);
  std::string data(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = read(fd, data.data() + done, data.size() - done);
    if (n <= 0) Fail(path);
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  return data;
}

void WriteWhole(const std::string& path, std::string_view data) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) Fail(path);
  if (write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) Fail(path);
  close(fd);
}

void AppendFolded(std::string& out, const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  out.push_back('\n');
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

int Collect(const std::string& directory, long first, const std::string& replies_file) {
  std::vector<std::pair<long, std::string>> replies;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    const long number = std::strtol(name.c_str(), nullptr, 10);
    if (number >= first) replies.emplace_back(number, name);
  }
  std::sort(replies.begin(), replies.end());
  std::string head = std::to_string(replies.size()) + "\n";
  std::string bytes;
  for (const auto& [number, name] : replies) {
    const std::string content = ReadWhole(directory + "/" + name);
    head += name + " " + std::to_string(content.size()) + "\n";
    bytes += content;
  }
  WriteWhole(replies_file, head + bytes);
  std::printf("%zu replies, %zu bytes\n", replies.size(), bytes.size());
  return 0;
}

// A replies file (as Collect makes it): its bytes, the name and length of
// every reply, and where the first reply begins.
struct RepliesFile {
  std::string bytes;
  std::vector<std::pair<std::string, std::size_t>> replies;
  std::size_t first = 0;
};

RepliesFile ReadReplies(const std::string& replies_file) {
  RepliesFile file{ReadWhole(replies_file), {}, 0};
  auto next_line = [&] {
    const std::size_t end = file.bytes.find('\n', file.first);
    std::string line = file.bytes.substr(file.first, end - file.first);
    file.first = end + 1;
    return line;
  };
  const long reply_count = std::strtol(next_line().c_str(), nullptr, 10);
  for (long i = 0; i < reply_count; ++i) {
    const std::string line = next_line();
    const std::size_t blank = line.find(' ');
    file.replies.emplace_back(line.substr(0, blank),
                              std::strtoul(line.c_str() + blank + 1, nullptr, 10));
  }
  return file;
}

// A replies file with the date of every header (bytes 144 to 163) and the
// serial that ends every MSGID line blanked.
std::string WithoutDatesAndSerials(const std::string& replies_file) {
  RepliesFile file = ReadReplies(replies_file);
  std::string& replies = file.bytes;
  std::size_t at = file.first;
  for (const auto& [name, length] : file.replies) {
    if (length >= 164) std::fill_n(replies.begin() + static_cast<long>(at + 144), 20, '.');
    const std::string_view reply = std::string_view(replies).substr(at, length);
    for (std::size_t msgid = reply.find("\x01MSGID: "); msgid != std::string_view::npos;
         msgid = reply.find("\x01MSGID: ", msgid + 1)) {
      const std::size_t end = reply.find('\r', msgid);
      const std::size_t blank = reply.rfind(' ', end);
      for (std::size_t i = blank + 1; i < end && i < reply.size(); ++i) replies[at + i] = '.';
    }
    at += length;
  }
  return replies;
}

// Writes every reply of the replies file into `out`, one write each;
// returns their number.
std::size_t WriteReplies(const std::string& replies_file, const std::string& out) {
  const RepliesFile file = ReadReplies(replies_file);
  std::size_t offset = file.first;
  for (const auto& [name, length] : file.replies) {
    WriteWhole(out + "/" + name, std::string_view(file.bytes).substr(offset, length));
    offset += length;
  }
  return file.replies.size();
}

int Run(const std::string& messages, long count, const std::string& index_file,
        const std::string& replies_file, const std::string& out) {
  // The titles and categories of every recipe, folded, one per line.
  const std::string index = ReadWhole(index_file);
  const std::size_t records = index.size() / kIndexRecordSize;
  std::string titles;
  std::string categories;
  for (std::size_t r = 1; r < records; ++r) {
    const char* record = index.data() + r * kIndexRecordSize;
    AppendFolded(titles, record + 1,
                 std::min<std::size_t>(static_cast<unsigned char>(record[0]), kTitleWidth));
    for (std::size_t k = 0; k < std::size(kCategoryOffsets); ++k) {
      const std::size_t length = static_cast<unsigned char>(record[kCategoryOffsets[k]]);
      if (k > 0 && length == 0) break;
      AppendFolded(categories, record + kCategoryOffsets[k] + 1, std::min(length, kCategoryWidth));
    }
  }

  std::size_t checksum = 0;
  for (long i = 1; i <= count; ++i) {
    const std::string message = ReadWhole(messages + "/" + std::to_string(i) + ".msg");
    const std::string_view body = std::string_view(message).substr(kHeaderSize);
    std::size_t at = std::string_view::npos;
    char kind = 0;
    for (const char* word : {"GET:", "ALL:", "CAT:"}) {
      const std::size_t found = body.find(word);
      if (found < at) {
        at = found;
        kind = word[0];
      }
    }
    if (at == std::string_view::npos) continue;
    std::string_view text = body.substr(at + 5);
    text = text.substr(0, text.find('\r'));
    std::string wanted;
    AppendFolded(wanted, text.data(), text.size());
    wanted.pop_back();
    if (kind != 'A') wanted = std::string(Trim(wanted));

    const std::string& haystack = kind == 'C' ? categories : titles;
    const void* from = haystack.data();
    std::size_t left = haystack.size();
    while (const void* hit = memmem(from, left, wanted.data(), wanted.size())) {
      ++checksum;
      if (kind == 'G') break;  // the first recipe whose title holds the text
      const char* next = static_cast<const char*>(hit) + 1;
      left -= static_cast<std::size_t>(next - static_cast<const char*>(from));
      from = next;
    }
  }

  const std::size_t replies = WriteReplies(replies_file, out);
  std::printf("%zu matches, %zu replies\n", checksum, replies);
  return 0;
}

int Copy(const std::string& messages, long count, const std::string& replies_file,
         const std::string& out) {
  std::size_t bytes = 0;
  for (long i = 1; i <= count; ++i) {
    bytes += ReadWhole(messages + "/" + std::to_string(i) + ".msg").size();
  }
  const std::size_t replies = WriteReplies(replies_file, out);
  std::printf("%zu message bytes, %zu replies\n", bytes, replies);
  return 0;
}

// The received bit is in the low byte of the attribute word at offset 186.
constexpr off_t kAttributeOffset = 186;
constexpr unsigned char kReceivedBit = 0x04;

void SyncFileSystemOf(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0 || syncfs(fd) != 0) Fail(directory);
  close(fd);
}

int Durable(const std::string& netmail, long count, const std::string& replies_file) {
  std::size_t bytes = 0;
  std::vector<std::pair<std::string, unsigned char>> messages;  // name, attribute byte
  for (long i = 1; i <= count; ++i) {
    std::string name = netmail + "/" + std::to_string(i) + ".msg";
    const std::string message = ReadWhole(name);
    bytes += message.size();
    if (message.size() <= kAttributeOffset) Fail(name);
    messages.emplace_back(std::move(name), static_cast<unsigned char>(message[kAttributeOffset]));
  }
  const std::size_t replies = WriteReplies(replies_file, netmail);
  SyncFileSystemOf(netmail);
  for (const auto& [message, attribute] : messages) {
    const int fd = open(message.c_str(), O_WRONLY);
    if (fd < 0) Fail(message);
    const unsigned char marked = attribute | kReceivedBit;
    if (pwrite(fd, &marked, 1, kAttributeOffset) != 1) Fail(message);
    close(fd);
  }
  SyncFileSystemOf(netmail);
  std::printf("%zu message bytes, %zu replies\n", bytes, replies);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "collect" && argc == 5) return Collect(argv[2], std::atol(argv[3]), argv[4]);
  if (mode == "same" && argc == 4) {
    const bool same = WithoutDatesAndSerials(argv[2]) == WithoutDatesAndSerials(argv[3]);
    if (!same) std::fprintf(stderr, "request_baseline: %s and %s differ\n", argv[2], argv[3]);
    return same ? 0 : 1;
  }
  if (mode == "run" && argc == 7) {
    return Run(argv[2], std::atol(argv[3]), argv[4], argv[5], argv[6]);
  }
  if (mode == "copy" && argc == 6) return Copy(argv[2], std::atol(argv[3]), argv[4], argv[5]);
  if (mode == "durable" && argc == 5) return Durable(argv[2], std::atol(argv[3]), argv[4]);
  std::fprintf(stderr,
               "usage: request_baseline collect <netmail dir> <first reply> <replies file>\n"
               "       request_baseline same <replies file> <replies file>\n"
               "       request_baseline run <messages dir> <count> <INDEX.MME> <replies file> "
               "<out dir>\n"
               "       request_baseline copy <messages dir> <count> <replies file> <out dir>\n"
               "       request_baseline durable <netmail dir> <count> <replies file>\n");
  return 2;
}
