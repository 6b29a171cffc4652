#include "processor/netmail_scan.h"

#include <optional>

#include "common/stored_message.h"
#include "common/text.h"
#include "host/fatal_error.h"
#include "host/paths.h"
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
};

MessageListing ListMessageFiles(FileSystem& files, const std::optional<fs::path>& directory) {
  MessageListing listing;
  if (!directory) return listing;
  for (DirectoryEntry& entry : files.ListDirectoryNames(*directory)) {
    const MessageFileName parsed = ParseMessageFileName(entry.name);
    if (parsed.kind == MessageNameKind::kOther) continue;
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

}  // namespace

ScanResult ScanNetmail(RunState& run, const fs::path& work_file) {
  const Config& config = run.config;
  Console& console = run.host.console;
  const std::string& robot_user_name = run.language.robot_user_name;
  std::vector<std::string> database_names;
  for (const DatabaseEntry& entry : config.databases) database_names.push_back(entry.name);
  ScanResult result;

  console.MoveTo(kMessageRow, 1);
  console.PrintLine(std::string(kCheckingLineBlanks, ' '));
  console.MoveTo(kMessageRow, 1);
  console.PrintLine(robot_user_name + std::string(kCheckingText) + config.netmail_area +
                    PadOrCut(kMessagePattern, kCheckingPatternWidth));

  const std::optional<fs::path> directory =
      run.host.files.FindExisting(MapPath(config.netmail_area));
  MessageListing listing = ListMessageFiles(run.host.files, directory);
  const std::vector<std::string>& names = listing.names;
  std::vector<std::string> notices;
  for (const std::string& name : listing.unusable_names) {
    notices.push_back(std::string(kUnusableNameNotice) + config.netmail_area + name);
  }
  result.unusable_names = std::move(listing.unusable_names);
  for (const std::string& name : listing.directories) {
    notices.push_back(std::string(kNotRegularFileNotice) + config.netmail_area + name);
  }
  result.not_regular_files = std::move(listing.directories);
  if (names.empty()) {
    console.Print("\n");
    console.PrintLine(kNoMessagesText);
    for (const std::string& notice : notices) console.PrintLine(notice);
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

  const int own_net = NumericValue(config.own_address.net);
  const int own_node = NumericValue(config.own_address.node);
  const std::string robot_name_upper = FoldUpper(robot_user_name);

  WorkFileWriter work(run.host.files, work_file);
  for (std::size_t number = 1; number < names.size(); ++number) {
    if (names[number].empty()) continue;  // unlisted numbers are not tried
    std::optional<MessageFile> file;
    try {
      file = MessageFile::OpenToTake(run.host.files, *directory / names[number],
                                     listing.regular[number]);
    } catch (const FatalError& error) {
      // One odd file must not stop the area: it is passed over and named.
      if (error.number() == kErrorBadFileName &&
          std::string_view(error.what()).ends_with(kMoreThanOneLinkText)) {
        result.linked_files.push_back(names[number]);
        notices.push_back(std::string(kMoreThanOneLinkNotice) + config.netmail_area +
                          names[number]);
        continue;
      }
      if (error.number() == kErrorBadFileName) {
        result.not_regular_files.push_back(names[number]);
        notices.push_back(std::string(kNotRegularFileNotice) + config.netmail_area + names[number]);
        continue;
      }
      if (error.number() != kErrorPermissionDenied) throw;
      result.not_writable_files.push_back(names[number]);
      notices.push_back(std::string(kNotWritableNotice) + config.netmail_area + names[number]);
      continue;
    }
    if (!file) continue;  // gone since the listing
    std::optional<MessageHeaderBytes> header_bytes = ReadMessageHeaderBytes(*file);
    if (!header_bytes) {
      result.short_files.push_back(names[number]);
      notices.push_back(std::string(kShortFileNotice) + config.netmail_area + names[number]);
      continue;
    }
    const MessageHeader header = DecodeMessageHeader(*header_bytes);
    const std::string to_name = FoldUpper(header.to_user_name);
    if (!AddressedToRobot(header, to_name, robot_name_upper, own_net, own_node)) continue;
    if (header.received()) continue;  // taken by an earlier run
    if (!file->writable()) {
      // It could not be marked received, so it would be taken on every run.
      result.not_writable_files.push_back(names[number]);
      notices.push_back(std::string(kNotWritableNotice) + config.netmail_area + names[number]);
      continue;
    }

    console.Print(".");
    console.Beep();
    // Not marked received here: the answering marks it once all its
    // records are done (processor/received_marker.h).
    const std::string from_name = FoldUpper(header.from_user_name);
    const std::string body = ReadMessageBody(*file);
    file->Close();

    ExtractionInputs extraction;
    extraction.message_number = static_cast<int>(number);
    extraction.to_name = to_name;
    extraction.from_name = from_name;
    extraction.orig_zone = header.orig_zone;
    extraction.orig_net = header.orig_net;
    extraction.orig_node = header.orig_node;
    extraction.body = body;
    extraction.command_words = &run.command_words;
    extraction.database_names = database_names;
    extraction.own_address_text = run.own_address_text;
    extraction.own_zone = run.config.own_address.zone;
    const ExtractionResult extracted = ExtractRequests(extraction, run.current_database);
    if (extracted.no_records_reason == NoRecordsReason::kAddressOutOfRange) {
      result.address_out_of_range_files.push_back(names[number]);
      notices.push_back(std::string(kAddressOutOfRangeNotice) + config.netmail_area +
                        names[number]);
    }
    work.Append(extracted.records);
    result.request_total += static_cast<int>(extracted.records.size());
    const std::string_view header_text(reinterpret_cast<const char*>(header_bytes->data()),
                                       header_bytes->size());
    result.taken.push_back({static_cast<int>(number), *directory / names[number],
                            !extracted.records.empty(), HashBytes(body, HashBytes(header_text))});
  }

  work.Close();
  console.PrintLine(ConsoleNumber(result.request_total) + std::string(kRequestsText));
  for (const std::string& notice : notices) console.PrintLine(notice);
  return result;
}

}  // namespace kobu
