#include "processor/netmail_scan.h"

#include <optional>

#include "common/text.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "host/paths.h"
#include "processor/request_extraction.h"
#include "processor/request_record.h"
#include "processor/stored_message.h"
#include "processor/work_file.h"

namespace kobu {
namespace fs = std::filesystem;

namespace {

constexpr int kHighestMessageNumber = 32767;
constexpr std::size_t kCheckingLineBlanks = 55;
constexpr std::size_t kCheckingPatternWidth = 17;
constexpr std::string_view kCheckingText = " ... Checking ";
constexpr std::string_view kMessagePattern = "*.MSG";
constexpr std::string_view kFoundText = "Found";
constexpr std::string_view kMessagesAndText = "Messages, and ";
constexpr std::string_view kRequestsText = "requests";

// The message number a listed file name stands for: decimal digits without
// leading zeros, 1 to 32767, then ".MSG" in any letter case; 0 for any other
// name.
int MessageNumberOfName(std::string_view name) {
  if (name.size() <= kMessageExtension.size()) return 0;
  const std::string_view extension = name.substr(name.size() - kMessageExtension.size());
  if (!EqualFoldedAscii(extension, kMessageExtension)) return 0;
  const std::string_view digits = name.substr(0, name.size() - kMessageExtension.size());
  if (digits.size() > 5 || digits.front() == '0') return 0;
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number <= kHighestMessageNumber ? number : 0;
}

// Names of the listed message files by number (empty where none is listed).
// Where two files differ only in letter case, the first in name order is the
// message, as a lookup without regard to case would find it.
std::vector<std::string> ListMessageFiles(FileSystem& files,
                                          const std::optional<fs::path>& directory) {
  std::vector<std::string> names;
  if (!directory) return names;
  for (DirectoryEntry& entry : ListDirectory(files, *directory)) {
    if (entry.is_directory) continue;
    const int number = MessageNumberOfName(entry.name);
    if (number == 0) continue;
    if (names.size() <= static_cast<std::size_t>(number)) names.resize(number + 1);
    if (names[number].empty()) names[number] = std::move(entry.name);
  }
  return names;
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

  console.MoveTo(23, 1);
  console.PrintLine(std::string(kCheckingLineBlanks, ' '));
  console.MoveTo(23, 1);
  console.PrintLine(robot_user_name + std::string(kCheckingText) +
                    config.netmail_area + PadOrCut(kMessagePattern, kCheckingPatternWidth));

  const std::optional<fs::path> directory = ResolveExisting(MapPath(config.netmail_area));
  const std::vector<std::string> names = ListMessageFiles(run.host.files, directory);
  if (names.empty()) {
    console.Print("\n");
    console.PrintLine(kNoMessagesText);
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
  std::vector<std::string> notices;

  for (std::size_t number = 1; number < names.size(); ++number) {
    if (names[number].empty()) continue;  // unlisted numbers are not tried
    std::optional<MessageFile> file = MessageFile::OpenExisting(run.host.files, *directory / names[number]);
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

    console.Print(".");
    console.Beep();
    // Not marked received here: the answering marks it once all its
    // records are done (processor/received_marker.h). A message that could
    // not be marked would be answered again by every run.
    if (!file->writable()) {
      throw FatalError(kErrorPermissionDenied, file->path().string() + ": read-only");
    }
    const std::string from_name = FoldUpper(header.from_user_name);
    const std::string body = ReadMessageBody(*file);
    file->Close();

    ExtractionInputs extraction;
    extraction.message_number = static_cast<int>(number);
    extraction.to_name = to_name;
    extraction.from_name = from_name;
    extraction.orig_net = header.orig_net;
    extraction.orig_node = header.orig_node;
    extraction.body = body;
    extraction.command_words = &run.command_words;
    extraction.database_names = database_names;
    extraction.own_address_text = run.own_address_text;
    const ExtractionResult extracted = ExtractRequests(extraction, run.current_database);
    if (extracted.no_records_reason == NoRecordsReason::kAddressOutOfRange) {
      result.address_out_of_range_files.push_back(names[number]);
      notices.push_back(std::string(kAddressOutOfRangeNotice) + config.netmail_area +
                        names[number]);
    }
    for (const RequestRecord& record : extracted.records) {
      AppendRequestRecord(run.host.files, work_file, record);
      ++result.request_total;
    }
    result.taken.push_back(
        {static_cast<int>(number), *directory / names[number], !extracted.records.empty()});
  }

  console.PrintLine(ConsoleNumber(result.request_total) + std::string(kRequestsText));
  for (const std::string& notice : notices) console.PrintLine(notice);
  return result;
}

}  // namespace kobu
