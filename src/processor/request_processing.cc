#include "processor/request_processing.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/error_table.h"
#include "common/text.h"
#include "host/fatal_error.h"
#include "host/files.h"
#include "host/paths.h"
#include "processor/activity_log.h"
#include "processor/answer_context.h"
#include "processor/answer_output.h"
#include "processor/basic_answers.h"
#include "processor/category_search.h"
#include "processor/host_failure.h"
#include "processor/list_answers.h"
#include "processor/program_texts.h"
#include "processor/received_marker.h"
#include "processor/recipe_export.h"
#include "processor/reply_writer.h"
#include "processor/search_plan.h"
#include "processor/title_search.h"
#include "processor/work_file.h"

namespace kobu {

namespace {

using Handler = void (*)(AnswerContext&);

// A text without a newline leaves the console line open; for codes 3 to 5 the answering loop
// finishes it with the request text.
struct Dispatch {
  std::string_view console_text;  // after "PROCESSING"
  Handler handler;
};

// Indexed by request code: each command's, then each limit notice's. The
// commands count as answered requests.
constexpr std::array<Dispatch, kRequestCodeCount> kDispatchTable = {{
    {": Sending HELP message\n", SendHelp},
    {": Sending Database List message\n", SendDatabaseList},
    {": Change Database to: ", AnswerUse},
    {": request for Title: ", SendRecipe},
    {": request for Titles containing: ", SendTitleSearch},
    {": request for WildCard Category: ", SendCategorySearch},
    {": request for TITLE list", SendTitleList},
    {": request for CATEGORY list", SendCategoryList},
    {"[exceeds max messages]\n", LimitNotice},
    {"[exceeds max requests/message]\n", LimitNotice},
}};
// A row left out would leave the last codes without a row (found by their
// empty console text; function addresses are no constants under the
// sanitizers); one too many does not compile.
constexpr bool EveryCodeIsDispatched() {
  for (const Dispatch& dispatch : kDispatchTable) {
    if (dispatch.console_text.empty()) return false;
  }
  return true;
}
static_assert(EveryCodeIsDispatched());
static_assert(kDispatchTable[kTooManyMessagesCode].console_text.starts_with("[exceeds max"));
static_assert(kDispatchTable[kTooManyRequestsCode].console_text.starts_with("[exceeds max"));

// The numeric value of the code field, or nothing when it is no number.
std::optional<int> CodeValue(const std::string& code_text) {
  std::string_view text = TrimLeadingBlanks(code_text);
  // A text such as "-1" or "x" gives nothing instead of a number. The test for empty must stand
  // first, because text[0] is read right after it.
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  return ConfigNumber(text);
}

ReplyAddressee AddresseeOf(const RequestRecord& record) {
  return {record.to_name,  record.from_name, record.requester_address, record.zone_text,
          record.net_text, record.node_text, record.point_text,        record.reply_to_name};
}

// A record of the sorted work file as the run takes it: numbered within its
// message and its requester's run of messages, with the code it is answered
// under, or passed over (a requester beyond a limit).
struct NumberedRequest {
  CurrentRequest request;
  // When this is true, `request.code` still holds the code of an earlier record, so test the flag
  // before using the code.
  bool passed_over = false;
};

// Numbers every record of the work file; reads nothing else.
std::vector<NumberedRequest> NumberRequests(std::string_view work_file, const Config& config) {
  std::vector<NumberedRequest> numbered;
  bool first_record = true;
  bool skip_requester = false;  // `SkipRequester`
  std::string previous_requester;
  int previous_message = 0;
  // Lives across the loop because both indices count on from the record before; `numbered`
  // receives copies. A requester's records must stand together, since a new name in a new message
  // restarts the message index at 1.
  CurrentRequest request;
  for (std::string_view line : SplitLines(work_file)) {
    if (line.empty()) continue;
    request.record = ParseRequestRecord(line);
    const RequestRecord& record = request.record;
    // The skip mark is lifted only when the requester's name changes, so it covers the rest of the
    // message and the messages of the same requester that follow it.
    if (record.from_name != previous_requester) skip_requester = false;

    bool passed_over = false;
    if (first_record) {
      first_record = false;
      previous_requester = record.from_name;
      previous_message = record.message_number;
      request.request_index = 1;
      request.message_index = 1;
    } else if (record.message_number == previous_message) {
      ++request.request_index;
      passed_over = skip_requester;
    } else {
      previous_message = record.message_number;
      request.request_index = 1;
      if (record.from_name == previous_requester) {
        ++request.message_index;
        passed_over = skip_requester;
      } else {
        previous_requester = record.from_name;
        request.message_index = 1;
      }
    }
    if (passed_over) {
      numbered.push_back({request, true});
      continue;
    }

    // With `requests_per_msg` at 2, a message of four requests gets the indices 1 to 4: the first
    // two keep their codes, the third becomes a limit notice and sets the skip mark, and the
    // fourth is passed over. So a requester gets one notice, not one per surplus request.
    std::optional<int> code = CodeValue(record.code_text);
    if (request.message_index > config.requests_per_scan) code = kTooManyMessagesCode;
    if (request.request_index > config.requests_per_msg) code = kTooManyRequestsCode;
    // A code field that is no number becomes -1, which the answering loop hands to no handler.
    request.code = code.value_or(-1);
    if (request.code == kTooManyMessagesCode || request.code == kTooManyRequestsCode) {
      skip_requester = true;
    }
    numbered.push_back({request, false});
  }
  return numbered;
}

// The row of the database a record names, when it is one of the table.
std::optional<int> DatabaseRow(const RunState& run, const RequestRecord& record) {
  const int row = ConfigNumber(record.database);
  if (row < 1 || row > static_cast<int>(run.config.databases.size())) return std::nullopt;
  return row;
}

// Notes every GET:, ALL: and CAT: search with the database its record
// names, which it will be answered from, so that each database's columns
// are searched for all of them in one pass.
void PlanSearches(RunState& run, const std::vector<NumberedRequest>& requests) {
  run.database_cache.ClearPlannedSearches();
  for (const NumberedRequest& numbered : requests) {
    if (numbered.passed_over) continue;
    const CurrentRequest& request = numbered.request;
    const std::string& text = request.record.request_text;
    // A row outside the table ends the run when it is answered.
    const std::optional<int> row = DatabaseRow(run, request.record);
    if (!row) return;
    const std::string& directory =
        run.config.databases[static_cast<std::size_t>(*row - 1)].directory;
    switch (request.code) {
      case kGetCode:
        run.database_cache.For(directory).PlanSearch(SearchKind::kTitle,
                                                     SearchKey(SearchKind::kTitle, text));
        break;
      case kAllCode:
        run.database_cache.For(directory).PlanSearch(SearchKind::kTitleEntry,
                                                     SearchKey(SearchKind::kTitleEntry, text));
        break;
      case kCatCode:
        run.database_cache.For(directory).PlanSearch(SearchKind::kCategory,
                                                     SearchKey(SearchKind::kCategory, text));
        break;
      default:
        break;
    }
  }
}

// The line that names a message set aside: its file, requester, database
// and error.
std::string SetAsideLine(const RunState& run, const RequestRecord& record,
                         const TakenMessage* taken, int error) {
  const std::string file = taken != nullptr
                               ? run.config.netmail_area + taken->file.filename().string()
                               : "message " + std::to_string(record.message_number);
  const std::size_t row = static_cast<std::size_t>(run.selected.row);
  const std::string database =
      row >= 1 && row <= run.config.databases.size() ? run.config.databases[row - 1].name : "";
  return std::string(kSetAsideText) + file + " from " + record.from_name + ", database " +
         database + " (" + run.selected.directory + "): " + ErrorLineText(error);
}

void SetAside(RunState& run, ActivityLog& log, AnswerOutput& output, const std::string& line) {
  run.host.console.PrintLine("");
  run.host.console.PrintOutcome(line);
  const LocalDateTime now = run.host.clock.Now();
  output.Post([&run, &log, line, now] {
    AsHostFailure([&] {
      log.WriteLine("X           " + line);
      AppendToFile(run.host.files, MapPath(kErrorFileName),
                   line + " " + DateText(now) + " " + TimeText(now) + "\r\n");
    });
  });
}

}  // namespace

int ProcessRequests(RunState& run, int highest_message_number, const std::string& extension,
                    AnsweringState* state) {
  AnsweringState no_state;
  if (state == nullptr) state = &no_state;
  ReceivedMarker* marker = state->marker;
  AnswerJournal* journal = state->journal;
  Console& console = run.host.console;
  ActivityLog log(run.host.files, run.config.log_file, run.host.clock.Now());
  const std::string work_file = ReadFile(run.host.files, MapPath(kWorkFileName));
  ReplyWriter writer(
      run.host.files,
      {run.config.own_address, run.config.netmail_area, run.message_trailer, extension},
      highest_message_number, run.host.clock, run.host.random);
  const std::vector<NumberedRequest> requests = NumberRequests(work_file, run.config);
  PlanSearches(run, requests);
  if (journal != nullptr) {
    journal->Begin(highest_message_number + 1);
    writer.set_journal(journal);
  }
  if (state->listed_highest_number) writer.set_listed_free_above(*state->listed_highest_number);
  AnswerBatches batches(writer, marker, run.host.clock);
  // Declared last: its work is done before the batches save what is
  // complete on the way out of a failure.
  AnswerOutput output(run.host.files.UsableFromThreads());
  writer.set_output(&output);

  int processed_count = 0;
  int set_aside_message = 0;  // whose remaining records are passed over
  int answered_before = 0;    // by a run that ended before it marked them
  try {
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const NumberedRequest& numbered = requests[i];
      const CurrentRequest& request = numbered.request;
      const RequestRecord& record = request.record;
      output.Send();  // the record before, while this one is answered
      output.Post([&batches, message = record.message_number] { batches.RecordStarts(message); });
      if (run.host.stop != nullptr && run.host.stop->Received() != 0) {
        state->stop_signal = run.host.stop->Received();
        for (std::size_t j = i; j < requests.size(); ++j) {
          if (!requests[j].passed_over) ++state->remaining;
        }
        break;
      }
      run.current_database = record.database;
      writer.TakeMessageNumber();
      if (numbered.passed_over || record.message_number == set_aside_message) continue;

      const TakenMessage* taken = marker != nullptr ? marker->Find(record.message_number) : nullptr;
      // The message's content and the record's own fields: a record that
      // reads otherwise in this run (another database after a USE: of an
      // earlier message) is another request.
      const RecordKey key{
          record.message_number,
          HashBytes(record.database + "," + record.code_text + "," + record.request_text,
                    taken != nullptr ? taken->fingerprint : 0),
          request.request_index};
      const SentBefore* sent = journal != nullptr ? journal->Sent(key) : nullptr;
      // Answered by a run that ended before it could mark the message; a USE:
      // sends nothing and is done again for the requests after it.
      if (sent != nullptr && sent->complete && request.code != kUseCode) {
        ++answered_before;
        continue;
      }
      writer.BeginRecord(key, sent != nullptr ? &sent->pages : nullptr);

      const std::string message_index = TwoDigitText(request.message_index);
      const std::string request_index = TwoDigitText(request.request_index);
      output.Post([&log, line = ActivityLog::RequestLine(
                             record.from_name, request.AddressText(), message_index, request_index,
                             record.request_text)] { log.WriteLine(line); });
      const bool gateway_mail = !record.requester_address.empty();
      console.PrintLine((gateway_mail ? record.requester_address : record.from_name) + " of (" +
                        request.AddressText() + ") [" + message_index + "/" + request_index + "]");
      writer.PrepareReply(AddresseeOf(record));
      console.Print(gateway_mail ? "PROCESSING InterNet" : "PROCESSING");

      if (request.code < 0 || request.code >= kRequestCodeCount) continue;
      const Dispatch& dispatch = kDispatchTable[request.code];
      console.Print(dispatch.console_text);
      const bool command = IsCommandCode(request.code);
      if (command && kCommands[request.code].shows_request_text) {
        console.PrintLine(record.request_text);
      }
      if (command) {
        ++processed_count;
        // Each request is answered from the database its record names, not
        // from the one a USE: of an earlier message chose.
        if (run.selected.row != ConfigNumber(record.database)) {
          run.selected = SelectDatabase(run.host.files, run.config, ConfigNumber(record.database),
                                        run.switches);
        }
      }
      AnswerContext answer{run, writer, request};
      try {
        if (dispatch.handler != nullptr) dispatch.handler(answer);
      } catch (const HostFailure&) {
        throw;
      } catch (const FatalError& error) {
        // A database that an interrupted import left half written is mended
        // by the next KOBUEIMP or KOBUEMNT: it holds the area, as a lock does.
        if (error.number() == kErrorPathFileAccess) throw;
        // The request's own failure, or its database's: its message is set
        // aside, and the messages after it are answered.
        writer.AbandonReply();
        if (command) --processed_count;
        SetAside(run, log, output, SetAsideLine(run, record, taken, error.number()));
        set_aside_message = record.message_number;
        ++state->set_aside;
        continue;
      }
      if (journal != nullptr) output.Post([journal, key] { journal->NoteComplete(key); });
    }
    output.Wait();
  } catch (...) {
    // A failure of the file work handed over came before this one.
    output.Wait();
    throw;
  }
  // What the last answer left for KOBUEWRK.TMP.
  run.export_work_file.Flush();
  run.database_cache.ClearPlannedSearches();
  if (state->stop_signal != 0) {
    batches.Stop();
    return processed_count;
  }
  batches.Finish();

  if (answered_before > 0) {
    console.PrintLine("");
    console.PrintOutcome(std::string(kAnsweredBeforeText) + std::to_string(answered_before));
  }
  console.PrintLine("");
  console.PrintOutcome("Processed" + ConsoleNumber(processed_count) + "request(s) to " +
                       std::string(kServiceName));
  console.PrintLine("");
  return processed_count;
}

}  // namespace kobu
