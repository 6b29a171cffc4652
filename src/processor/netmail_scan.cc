#include "processor/netmail_scan.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "common/ordered_work.h"
#include "common/stored_message.h"
#include "common/text.h"
#include "host/fatal_error.h"
#include "host/paths.h"
#include "host/usable_cpus.h"
#include "processor/answer_journal.h"
#include "processor/message_file_name.h"
#include "processor/program_texts.h"
#include "processor/request_extraction.h"
#include "processor/request_record.h"
#include "processor/work_file.h"

namespace kobu {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kCheckingLineBlanks = 55;
constexpr std::size_t kCheckingPatternWidth = 17;
constexpr std::string_view kCheckingText = " ... Checking ";
constexpr std::string_view kMessagePattern = "*.MSG";
constexpr std::string_view kFoundText = "Found";
constexpr std::string_view kMessagesAndText = "Messages, and ";
constexpr std::string_view kRequestsText = "requests";
// A large area is read this many messages at a time, on at most this many
// threads.
constexpr std::size_t kMessagesPerPiece = 64;
constexpr std::size_t kMostScanThreads = 8;

// The listed message files by number (empty where none is listed), and the
// names of the files that look like messages but can never be taken (a
// directory among them, which is no message and counts for no number). Where
// two files differ only in letter case, the first in name order is the
// message, as a lookup without regard to case would find it; the other is
// never taken.
struct MessageListing {
  std::vector<std::string> names;
  std::vector<bool> regular;  // by number: listed as a regular file itself
  std::vector<std::string> unusable_names;
  std::vector<std::string> directories;  // named like messages
  int highest_number = 0;                // of a message or a directory named like one
};

// The same when the directory cannot be listed.
std::vector<DirectoryEntry> ListNetmailDirectory(FileSystem& files, const fs::path& directory,
                                                 const std::string& netmail_area) {
  try {
    return files.ListDirectoryNames(directory);
  } catch (const FatalError& error) {
    throw FatalError(kErrorPathNotFound, error.what(), netmail_area);
  }
}

MessageListing ListMessageFiles(std::vector<DirectoryEntry> entries) {
  MessageListing listing;
  for (DirectoryEntry& entry : entries) {
    const MessageFileName parsed = ParseMessageFileName(entry.name);
    if (parsed.kind == MessageNameKind::kOther) continue;
    listing.highest_number = std::max(listing.highest_number, parsed.number);
    if (entry.is_directory) {
      listing.directories.push_back(std::move(entry.name));  // counts for no number
      continue;
    }
    if (parsed.kind == MessageNameKind::kUnusable) {
      listing.unusable_names.push_back(std::move(entry.name));
      continue;
    }
    std::vector<std::string>& names = listing.names;
    const std::size_t number = static_cast<std::size_t>(parsed.number);
    if (names.size() <= number) {
      names.resize(number + 1);
      listing.regular.resize(number + 1);
    }
    if (names[number].empty()) {
      names[number] = std::move(entry.name);
      listing.regular[number] = entry.is_regular;
    } else {
      listing.unusable_names.push_back(std::move(entry.name));  // the same number again
    }
  }
  return listing;
}

bool AddressedToRobot(const MessageHeader& header, std::string_view to_name,
                      std::string_view robot_name_upper, int own_net, int own_node) {
  const bool named =
      to_name.find(kBuiltInRobotName) != std::string_view::npos ||
      (!robot_name_upper.empty() && to_name.find(robot_name_upper) != std::string_view::npos);
  // Zone and point of the destination are not compared.
  return named && header.dest_node == own_node && header.dest_net == own_net;
}

// The "Checking" lines on the console's message row.
void ShowChecking(Console& console, const std::string& robot_user_name,
                  const std::string& netmail_area) {
  console.MoveTo(kMessageRow, 1);
  console.PrintLine(std::string(kCheckingLineBlanks, ' '));
  console.MoveTo(kMessageRow, 1);
  console.PrintLine(robot_user_name + std::string(kCheckingText) + netmail_area +
                    PadOrCut(kMessagePattern, kCheckingPatternWidth));
}

// One scan of the netmail area: the messages it takes, and the files it
// passes over, each named by a notice shown after the count.
class AreaScan {
 public:
  AreaScan(RunState& run, ScanResult& result)
      : run_(run),
        result_(result),
        area_(run.config.netmail_area),
        directory_(FindNetmailDirectory(run.host.files, area_)),
        own_net_(NumericValue(run.config.own_address.net)),
        own_node_(NumericValue(run.config.own_address.node)),
        robot_name_upper_(FoldUpper(run.language.robot_user_name)) {
    for (const DatabaseEntry& entry : run.config.databases) database_names_.push_back(entry.name);
  }

  // The message files of the area; the files that can never be taken are
  // passed over.
  MessageListing List() {
    MessageListing listing =
        ListMessageFiles(ListNetmailDirectory(run_.host.files, directory_, area_));
    for (const std::string& name : listing.unusable_names) {
      notices_.push_back(std::string(kUnusableNameNotice) + area_ + name);
    }
    result_.unusable_names = std::move(listing.unusable_names);
    for (const std::string& name : listing.directories) {
      notices_.push_back(std::string(kNotRegularFileNotice) + area_ + name);
    }
    result_.not_regular_files = std::move(listing.directories);
    result_.listed_highest_number = listing.highest_number;
    return listing;
  }

  // What reading one message found: the files passed over (a message may
  // be taken and still be named, out of range), and whether it is taken,
  // with its records. Made on any thread; nothing is shown or noted.
  struct MessageRead {
    std::vector<std::pair<std::vector<std::string> ScanResult::*, std::string_view>> passed_over;
    bool taken = false;
    ExtractionResult extracted;
    std::uint64_t fingerprint = 0;
  };

  // Reads message `number` (file `name`); it is taken when it is a request
  // to the robot not yet received. It is not marked received here: the
  // answering marks it once all its records are done
  // (processor/received_marker.h).
  MessageRead Read(std::size_t number, const std::string& name, bool listed_regular) const {
    MessageRead read;
    std::optional<MessageFile> file = Open(name, listed_regular, read);
    if (!file) return read;
    std::optional<MessageStart> start = ReadMessageStart(*file);
    if (!start) {
      read.passed_over.emplace_back(&ScanResult::short_files, kShortFileNotice);
      return read;
    }
    const MessageHeaderBytes& header_bytes = start->header;
    const MessageHeader header = DecodeMessageHeader(header_bytes);
    const std::string to_name = FoldUpper(header.to_user_name);
    if (!AddressedToRobot(header, to_name, robot_name_upper_, own_net_, own_node_)) return read;
    if (header.received()) return read;  // taken by an earlier run
    // One that could not be marked received would be taken on every run.
    if (!file->writable()) {
      read.passed_over.emplace_back(&ScanResult::not_writable_files, kNotWritableNotice);
      return read;
    }
    read.taken = true;
    const std::string from_name = FoldUpper(header.from_user_name);
    const std::string body = ReadMessageBody(*file, std::move(start->body));
    file->Close();
    read.extracted = ExtractRequests(Inputs(number, header, to_name, from_name, body));
    if (read.extracted.no_records_reason == NoRecordsReason::kAddressOutOfRange) {
      read.passed_over.emplace_back(&ScanResult::address_out_of_range_files,
                                    kAddressOutOfRangeNotice);
    }
    const std::string_view header_text(reinterpret_cast<const char*>(header_bytes.data()),
                                       header_bytes.size());
    read.fingerprint = HashBytes(body, HashBytes(header_text));
    return read;
  }

  // Shows and notes what Read found of message `number`, in the order of
  // the numbers: its records go to `work`.
  void Note(std::size_t number, const std::string& name, MessageRead& read, WorkFileWriter& work) {
    if (read.taken) {
      run_.host.console.Print(".");
      run_.host.console.Beep();
    }
    for (const auto& [kind, notice] : read.passed_over) PassOver(result_.*kind, notice, name);
    if (!read.taken) return;
    work.Append(read.extracted.records);
    result_.request_total += static_cast<int>(read.extracted.records.size());
    result_.taken.push_back({static_cast<int>(number), directory_ / name,
                             !read.extracted.records.empty(), read.fingerprint});
  }

  // One line for each file passed over.
  void ShowNotices() const {
    for (const std::string& notice : notices_) run_.host.console.PrintOutcome(notice);
  }

 private:
  // Notes `name` in `kind` and names it in a notice.
  void PassOver(std::vector<std::string>& kind, std::string_view notice, const std::string& name) {
    kind.push_back(name);
    notices_.push_back(std::string(notice) + area_ + name);
  }

  // The message file opened to be taken; nothing when it is gone since the
  // listing or is passed over (noted in `read`). One odd file must not stop
  // the area.
  std::optional<MessageFile> Open(const std::string& name, bool listed_regular,
                                  MessageRead& read) const {
    try {
      return MessageFile::OpenToTake(run_.host.files, directory_ / name, listed_regular);
    } catch (const FatalError& error) {
      if (error.number() == kErrorBadFileName &&
          std::string_view(error.what()).ends_with(kMoreThanOneLinkText)) {
        read.passed_over.emplace_back(&ScanResult::linked_files, kMoreThanOneLinkNotice);
      } else if (error.number() == kErrorBadFileName) {
        read.passed_over.emplace_back(&ScanResult::not_regular_files, kNotRegularFileNotice);
      } else if (error.number() == kErrorPermissionDenied) {
        read.passed_over.emplace_back(&ScanResult::not_writable_files, kNotWritableNotice);
      } else {
        throw;
      }
      return std::nullopt;
    }
  }

  // What the extraction reads of the message; it holds views of the texts.
  ExtractionInputs Inputs(std::size_t number, const MessageHeader& header,
                          const std::string& to_name, const std::string& from_name,
                          const std::string& body) const {
    ExtractionInputs extraction;
    extraction.message_number = static_cast<int>(number);
    extraction.to_name = to_name;
    extraction.from_name = from_name;
    extraction.orig_zone = header.orig_zone;
    extraction.orig_net = header.orig_net;
    extraction.orig_node = header.orig_node;
    extraction.body = body;
    extraction.command_words = &run_.command_words;
    extraction.database_names = database_names_;
    extraction.own_address_text = run_.own_address_text;
    extraction.own_zone = run_.config.own_address.zone;
    return extraction;
  }

  RunState& run_;
  ScanResult& result_;
  const std::string& area_;  // as configured, for the notices
  const fs::path directory_;
  const int own_net_;
  const int own_node_;
  const std::string robot_name_upper_;
  std::vector<std::string> database_names_;
  std::vector<std::string> notices_;
};

}  // namespace

fs::path FindNetmailDirectory(FileSystem& files, const std::string& netmail_area) {
  const std::optional<fs::path> found = files.FindExisting(MapPath(netmail_area));
  const std::optional<DirectoryEntry> entry = found ? files.Status(*found) : std::nullopt;
  if (!entry || !entry->is_directory) {
    throw FatalError(kErrorPathNotFound, netmail_area + ": no such directory", netmail_area);
  }
  // A directory that cannot be read (its rights) cannot be listed either:
  // the same wrong setup, found before the run locks it.
  try {
    files.Open(*found, OpenMode::kDirectory);
  } catch (const FatalError& error) {
    throw FatalError(kErrorPathNotFound, error.what(), netmail_area);
  }
  return *found;
}

ScanResult ScanNetmail(RunState& run, const fs::path& work_file) {
  Console& console = run.host.console;
  ScanResult result;
  ShowChecking(console, run.language.robot_user_name, run.config.netmail_area);
  AreaScan scan(run, result);
  const MessageListing listing = scan.List();
  const std::vector<std::string>& names = listing.names;
  if (names.empty()) {
    console.Print("\n");
    console.PrintLine(kNoMessagesText);
    scan.ShowNotices();
    result.no_messages = true;
    return result;
  }
  result.highest_message_number = static_cast<int>(names.size()) - 1;
  const std::string& highest_name = names.back();
  if (highest_name.substr(highest_name.size() - kMessageExtension.size()) == ".msg") {
    result.message_extension = ".msg";
  }
  console.Print("\n");
  console.Print(std::string(kFoundText) + ConsoleNumber(result.highest_message_number) +
                std::string(kMessagesAndText));

  WorkFileWriter work(run.host.files, work_file);
  // Unlisted numbers are not tried. A large area is read on several
  // threads, a piece of numbers each, and noted in the order of the numbers;
  // a small one, or through a file system used from one thread, on this one.
  const std::size_t pieces = (names.size() - 1 + kMessagesPerPiece - 1) / kMessagesPerPiece;
  const std::size_t threads = pieces > 1 && run.host.files.UsableFromThreads()
                                  ? std::min({UsableCpuCount(), kMostScanThreads, pieces})
                                  : 0;
  const auto first_of = [](std::size_t piece) { return 1 + piece * kMessagesPerPiece; };
  const auto end_of = [&](std::size_t piece) {
    return std::min(names.size(), first_of(piece) + kMessagesPerPiece);
  };
  OrderedWork readers(threads > 1 ? threads : 0);
  RunInSlots<std::vector<AreaScan::MessageRead>>(
      readers, pieces,
      [&](std::size_t piece, std::vector<AreaScan::MessageRead>& slot) {
        slot.clear();
        for (std::size_t number = first_of(piece); number < end_of(piece); ++number) {
          slot.push_back(names[number].empty()
                             ? AreaScan::MessageRead()
                             : scan.Read(number, names[number], listing.regular[number]));
        }
      },
      [&](std::size_t piece, std::vector<AreaScan::MessageRead>& slot) {
        for (std::size_t number = first_of(piece); number < end_of(piece); ++number) {
          if (!names[number].empty()) {
            scan.Note(number, names[number], slot[number - first_of(piece)], work);
          }
        }
      });
  work.Close();
  console.PrintLine(ConsoleNumber(result.request_total) + std::string(kRequestsText));
  scan.ShowNotices();
  return result;
}

}  // namespace kobu
