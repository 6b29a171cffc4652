#include "processor/request_record.h"

#include <array>

#include "common/text.h"

namespace kobu {

namespace {

inline constexpr int kFieldsBeforeText = 10;
inline constexpr long kNumericLimit = 999999999;

// Reads one item of fields 1 to 10 from `rest`, consuming it and the comma
// that ends it.
std::string TakeItem(std::string_view& rest) {
  std::size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  std::string item;
  if (rest.front() == '"') {
    // The search starts at 1 to pass the opening quote; without a closing one the item takes
    // everything left.
    std::size_t close = rest.find('"', 1);
    item = std::string(rest.substr(1, close == std::string_view::npos ? rest.npos : close - 1));
    if (close == std::string_view::npos) {
      rest = {};
      return item;
    }
    rest.remove_prefix(close + 1);
    // From "a,b"x,c the item is a,b; the x is dropped and `rest` becomes c.
    std::size_t comma = rest.find(',');
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    return item;
  }
  std::size_t comma = rest.find(',');
  item = std::string(rest.substr(0, comma));
  rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  return item;
}

std::string FiveDigitText(int value) {
  // 17 gives "0000017", whose last five characters are "00017".
  std::string text = "00000" + std::to_string(value);
  return text.substr(text.size() - 5);
}

}  // namespace

std::string ApplyStandIns(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c == ',') {
      c = kCommaStandIn;
    } else if (c == '"') {
      c = kQuoteStandIn;
    } else if (c == '\r' || c == '\n') {
      // A CR LF pair becomes two blanks, and `RestoreStandIns` leaves them as blanks.
      c = ' ';
    }
  }
  return result;
}

std::string RestoreStandIns(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c == kCommaStandIn) {
      c = ',';
    } else if (c == kQuoteStandIn) {
      c = '"';
    }
  }
  return result;
}

int NumericValue(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return 0;
  bool negative = false;
  if (text[i] == '-' || text[i] == '+') {
    negative = text[i] == '-';
    ++i;
  }
  long value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    // Held after each digit, so a long run of digits stays at the limit and the result fits an int
    // with either sign.
    if (value > kNumericLimit) value = kNumericLimit;
  }
  return static_cast<int>(negative ? -value : value);
}

std::string FormatRequestRecord(const RequestRecord& record) {
  std::string line;
  line.reserve(64 + record.to_name.size() + record.requester_address.size() +
               record.reply_to_name.size() + record.from_name.size() + record.request_text.size());
  line += FiveDigitText(record.message_number);
  line += ',';
  line += record.database;
  line += ',';
  line += ApplyStandIns(record.to_name);
  line += ',';
  line += ApplyStandIns(record.requester_address);
  // The blank is written only along with a name, because the reader splits this field at its first
  // blank.
  if (!record.reply_to_name.empty()) {
    line += ' ';
    line += ApplyStandIns(record.reply_to_name);
  }
  line += ',';
  line += ApplyStandIns(record.from_name);
  for (int number : {record.zone, record.net, record.node, record.point}) {
    line += ',';
    line += std::to_string(number);
  }
  line += ',';
  line += record.code_text;
  line += ',';
  line += ApplyStandIns(record.request_text);
  line += "\r\n";
  return line;
}

RequestRecord ParseRequestRecord(std::string_view line) {
  // The LF goes first; in the other order the CR of a CR LF would stay at the end of the request
  // text.
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::array<std::string, kFieldsBeforeText> items;
  std::string_view rest = line;
  // Once a short line is used up, the view is empty and each further call yields an empty item.
  for (std::string& item : items) item = TakeItem(rest);

  RequestRecord record;
  record.message_number = NumericValue(items[0]);
  record.database = std::move(items[1]);
  record.to_name = RestoreStandIns(items[2]);
  // A view into `items[3]`, which must therefore stay unmoved until both parts are copied out.
  const std::string_view requester = items[3];
  const std::size_t blank = requester.find(' ');
  record.requester_address = RestoreStandIns(requester.substr(0, blank));
  if (blank != std::string_view::npos) {
    record.reply_to_name = RestoreStandIns(requester.substr(blank + 1));
  }
  record.from_name = RestoreStandIns(items[4]);
  record.zone_text = std::move(items[5]);
  record.net_text = std::move(items[6]);
  record.node_text = std::move(items[7]);
  record.point_text = std::move(items[8]);
  record.zone = NumericValue(record.zone_text);
  record.net = NumericValue(record.net_text);
  record.node = NumericValue(record.node_text);
  record.point = NumericValue(record.point_text);
  record.code_text = std::move(items[9]);
  // The tenth call consumed its comma, so commas and leading blanks still here belong to the text.
  record.request_text = RestoreStandIns(rest);
  return record;
}

}  // namespace kobu
