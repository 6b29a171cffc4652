/*
 * Turns the text of a configuration file into a Config, or into the smaller MaintenanceConfig that
 * needs only the log file and the databases. Both parsers draw their values from a ConfigReader
 * whose position only moves forward, so the order of their calls is the file format itself. The
 * raw texts then pass through small helpers that cut comments, quotes and blanks, complete folder
 * names and read numbers. A file that ends early, a database count out of range or a number too
 * large ends the parse with a FatalError.
 */
#include "common/config.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "common/integer_limits.h"
#include "common/text.h"
#include "host/fatal_error.h"

namespace kobu {

namespace {

inline constexpr int kMaxDatabases = 999;  // the database number keeps three digits

// Reads the file the way the old line-positional format is read: fields up
// to a comma, or the rest of a line. Running out of lines is error 62.
class ConfigReader {
 public:
  // The lines are views, so the content must outlive the reader.
  explicit ConfigReader(std::string_view content) : lines_(SplitLines(content)) {}

  // Takes one value and its comma, or moves to the next line when no comma follows. From "2,250"
  // the first call gives "2" and stays on the line, the second gives "250" and leaves it.
  std::string Field() {
    std::string_view line = CurrentLine();
    std::size_t pos = position_;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    std::string value;
    // Quotes protect commas and blanks; whatever stands between the closing quote and the next
    // comma is dropped. A quote never closed takes the rest of the line, commas included.
    if (pos < line.size() && line[pos] == '"') {
      std::size_t close = line.find('"', pos + 1);
      if (close == std::string_view::npos) {
        value = std::string(line.substr(pos + 1));
        NextLine();
        return value;
      }
      value = std::string(line.substr(pos + 1, close - pos - 1));
      std::size_t comma = line.find(',', close + 1);
      if (comma == std::string_view::npos) {
        NextLine();
      } else {
        position_ = comma + 1;
      }
      return value;
    }
    std::size_t comma = line.find(',', pos);
    if (comma == std::string_view::npos) {
      value = std::string(TrimTrailingBlanks(line.substr(pos)));
      NextLine();
    } else {
      value = std::string(TrimTrailingBlanks(line.substr(pos, comma - pos)));
      position_ = comma + 1;
    }
    return value;
  }

  // Untrimmed, unlike Field(). After a Field() that used up its line, this returns the whole next
  // line.
  std::string RestOfLine() {
    std::string_view line = CurrentLine();
    std::string value(line.substr(std::min(position_, line.size())));
    NextLine();
    return value;
  }

 private:
  std::string_view CurrentLine() {
    if (index_ >= lines_.size()) {
      throw FatalError(kErrorInputPastEnd, "configuration file ends too early");
    }
    return lines_[index_];
  }

  void NextLine() {
    ++index_;
    position_ = 0;
  }

  std::vector<std::string_view> lines_;
  std::size_t index_ = 0;
  std::size_t position_ = 0;
};

// Text without a number reads as 0 and is refused here, so the database loops run at least once.
int DatabaseCountFrom(std::string_view text) {
  int count = ConfigNumber(text);
  if (count < 1 || count > kMaxDatabases) {
    throw FatalError(kErrorSubscriptOutOfRange, "database count " + std::to_string(count));
  }
  return count;
}

}  // namespace

// Trailing blanks go only when a semicolon is found. Quotes do not protect a semicolon.
std::string CommentStrip(std::string_view text) {
  std::size_t semicolon = text.find(';');
  if (semicolon == std::string_view::npos) return std::string(text);
  return std::string(TrimTrailingBlanks(text.substr(0, semicolon)));
}

// Each end loses at most one quote, independently, so a text whose closing quote was cut off with
// a comment still loses its opening one.
std::string Unquote(std::string_view text) {
  if (text == "\"\"") return {};
  std::string_view value = TrimBlanks(text);
  if (!value.empty() && value.front() == '"') value.remove_prefix(1);
  if (!value.empty() && value.back() == '"') value.remove_suffix(1);
  return std::string(value);
}

// An empty text becomes a lone backslash.
std::string WithFinalBackslash(std::string_view text) {
  std::string value(text);
  if (value.empty() || (value.back() != '\\' && value.back() != '/')) value += '\\';
  return value;
}

// Reads the longest number at the start and ignores what follows: "12 ; x" gives 12, "x" gives 0.
// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
int ConfigNumber(std::string_view text) {
  std::string_view rest = TrimLeadingBlanks(text);
  auto is_digit = [&](std::size_t i) { return i < rest.size() && IsDigit(rest[i]); };
  std::size_t end = 0;
  if (end < rest.size() && (rest[end] == '-' || rest[end] == '+')) ++end;
  std::size_t digits = 0;
  while (is_digit(end)) ++end, ++digits;
  if (end < rest.size() && rest[end] == '.') {
    ++end;
    while (is_digit(end)) ++end, ++digits;
  }
  if (digits == 0) return 0;
  // The exponent counts only when digits follow its letter: "1.5D2" is 150, but "5EX" is 5.
  if (end < rest.size() &&
      (rest[end] == 'e' || rest[end] == 'E' || rest[end] == 'd' || rest[end] == 'D')) {
    std::size_t exponent = end + 1;
    if (exponent < rest.size() && (rest[exponent] == '-' || rest[exponent] == '+')) ++exponent;
    if (is_digit(exponent)) {
      while (is_digit(exponent)) ++exponent;
      end = exponent;
    }
  }
  // std::from_chars accepts neither a leading plus nor "d" as exponent letter, so both are removed
  // first.
  std::string number(rest.substr(rest[0] == '+' ? 1 : 0, end - (rest[0] == '+' ? 1 : 0)));
  for (char& c : number) {
    if (c == 'd' || c == 'D') c = 'e';
  }
  double value = 0.0;
  const std::from_chars_result parsed =
      std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars reports too small and too large with the same code and leaves the value untouched,
  // so the exponent's sign in the text has to decide.
  if (parsed.ec == std::errc::result_out_of_range) {
    // Too small for a double rounds to 0; too large is an overflow like any
    // other number beyond 16 bits.
    if (FoldUpper(number).find("E-") != std::string::npos) return 0;
    throw FatalError(kErrorOverflow, "number out of range: " + std::string(text));
  }
  double rounded = std::nearbyint(value);  // the default rounding mode sends halves to even
  if (!(rounded >= kLowestInteger && rounded <= kHighestInteger)) {
    throw FatalError(kErrorOverflow, "number out of range: " + std::string(text));
  }
  return static_cast<int>(rounded);
}

Config ParseConfig(std::string_view content) {
  ConfigReader reader(content);
  Config config;
  config.own_address.zone = reader.Field();
  config.own_address.net = reader.Field();
  config.own_address.node = reader.Field();
  config.own_address.point = CommentStrip(TrimBlanks(reader.RestOfLine()));
  config.log_file = CommentStrip(reader.RestOfLine());
  config.language_filename = CommentStrip(reader.RestOfLine());
  config.netmail_area = WithFinalBackslash(CommentStrip(reader.RestOfLine()));
  config.requests_per_scan = ConfigNumber(reader.Field());
  config.requests_per_msg = ConfigNumber(reader.RestOfLine());
  config.bbs_name = CommentStrip(reader.RestOfLine());
  config.sysop_first_name = CommentStrip(reader.RestOfLine());
  config.sysop_last_name = CommentStrip(reader.RestOfLine());
  Unquote(CommentStrip(reader.RestOfLine()));  // line 9 has no function but must be there
  config.database_count = DatabaseCountFrom(reader.RestOfLine());
  // One line per database; a description containing a comma must be quoted, or the fields after it
  // shift.
  for (int i = 0; i < config.database_count; ++i) {
    DatabaseEntry entry;
    entry.directory = WithFinalBackslash(reader.Field());
    entry.name = std::string(TrimBlanks(FoldUpper(reader.Field())));
    entry.description = Unquote(reader.Field());
    entry.all_titles = Unquote(reader.Field());
    entry.all_categories = Unquote(CommentStrip(reader.RestOfLine()));
    config.databases.push_back(std::move(entry));
  }
  return config;
}

MaintenanceConfig ParseMaintenanceConfig(std::string_view content,
                                         const std::function<void(int)>& on_step) {
  auto step = [&](int number) {
    if (on_step) on_step(number);
  };
  ConfigReader reader(content);
  MaintenanceConfig config;
  step(2);
  reader.RestOfLine();
  step(3);
  config.log_file = CommentStrip(reader.RestOfLine());
  for (int line = 3; line <= 8; ++line) {
    step(line + 1);
    reader.RestOfLine();
  }
  step(10);
  reader.RestOfLine();
  step(11);
  config.database_count = DatabaseCountFrom(reader.RestOfLine());
  step(12);
  for (int i = 0; i < config.database_count; ++i) {
    DatabaseEntry entry;
    entry.directory = WithFinalBackslash(reader.Field());
    entry.name = std::string(TrimBlanks(reader.Field()));
    // Drops the remaining fields. The name must be followed by a comma, or this would swallow the
    // next database's line.
    reader.RestOfLine();
    config.databases.push_back(std::move(entry));
  }
  return config;
}

}  // namespace kobu
