// The configuration file shared by both programs. Its meaning is fixed by
// line position: there are no keys.
//
//   1  zone, net, node, point        (three fields, then the rest of the line)
//   2  log file name
//   3  language file name
//   4  netmail directory             (a backslash is appended when missing)
//   5  requests per scan, per message
//   6  BBS name
//   7  sysop first name
//   8  sysop last name
//   9  (no function; must be present)
//   10 number of database lines that follow
//   11 ... one line per database: directory, name, description,
//          all-titles flag, all-categories flag
//
// A field is the text up to the next comma or the line end, leading blanks
// skipped; one that begins with a double quote runs to the next double quote.
// Reading past the end of the file is error 62; a database count below 1 is
// error 9; a number outside 16 bits is error 6.
#ifndef KOBU_COMMON_CONFIG_H_
#define KOBU_COMMON_CONFIG_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kobu {

// The configuration file both programs read when the command line names none.
inline constexpr std::string_view kDefaultConfigFile = ".\\KOBU_E.CFG";

struct OwnAddress {
  std::string zone;
  std::string net;
  std::string node;
  std::string point;
};

struct DatabaseEntry {
  std::string directory;  // `DbDirectory`, ends with a backslash
  std::string name;       // `DbName`
  std::string description;
  std::string all_titles;
  std::string all_categories;
};

struct Config {
  OwnAddress own_address;
  std::string log_file;
  std::string language_filename;
  std::string netmail_area;  // ends with a backslash
  int requests_per_scan = 0;
  int requests_per_msg = 0;
  std::string bbs_name;
  std::string sysop_first_name;
  std::string sysop_last_name;
  int database_count = 0;
  std::vector<DatabaseEntry> databases;  // row 1 is databases[0]
};

// The maintenance program's reading: the log file, the count and each
// database's directory and name (blanks removed, letter case kept).
struct MaintenanceConfig {
  std::string log_file;
  int database_count = 0;
  std::vector<DatabaseEntry> databases;  // directory and name only
};

// `CommentStrip`: the part before the first semicolon without trailing
// blanks; a text without a semicolon stays exactly as it is.
std::string CommentStrip(std::string_view text);

// `Unquote`: exactly two double quotes become empty; otherwise blanks are
// removed at both ends, then one leading and one trailing double quote.
std::string Unquote(std::string_view text);

// Appends a backslash unless the text already ends with a separator (a
// backslash, or the "/" of a host path).
std::string WithFinalBackslash(std::string_view text);

// A number read the way a decimal reader does: leading blanks skipped, the
// longest leading part that forms a number, 0 when there is none, rounded to
// the nearest integer (halves to even). Throws error 6 outside -32768..32767.
int ConfigNumber(std::string_view text);

Config ParseConfig(std::string_view content);

// `on_step` is told the stage of the reading (1 .. 12) before each part, so
// that a failure reports where it happened.
MaintenanceConfig ParseMaintenanceConfig(std::string_view content,
                                         const std::function<void(int)>& on_step = {});

}  // namespace kobu

#endif  // KOBU_COMMON_CONFIG_H_
