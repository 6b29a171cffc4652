// The configured databases, the one in use and the values derived from it,
// the database list that the DBLIST reply shows, the own address text and
// the message trailer that ends every reply.
#ifndef KOBU_PROCESSOR_DATABASE_TABLE_H_
#define KOBU_PROCESSOR_DATABASE_TABLE_H_

#include <string>
#include <vector>

#include "common/config.h"
#include "host/clock.h"
#include "host/file_system.h"

namespace kobu {

struct Switches {
  bool debug = false;
  bool no_cat = false;
  bool no_titles = false;
};

// The values derived from the database in use (`SelectDatabase`).
struct SelectedDatabase {
  int row = 1;
  std::string directory;       // `DbDirectory` as configured
  std::string title_count;     // `TitleCount`: first line of "KOBU_Et.MAX"
  std::string category_count;  // `CategoryCount`: first line of "KOBU_Ec.MAX"
  bool titles_suppressed = true;
  bool categories_suppressed = true;
};

// `SelectDatabase`: the derived values of database `row` (1-based), its
// count files read through `files`.
SelectedDatabase SelectDatabase(FileSystem& files, const Config& config, int row,
                                const Switches& switches);

// `DbListTable`: three heading lines, then one 70-character line per
// database, whose count files are read through `files`.
std::vector<std::string> BuildDbListTable(FileSystem& files, const Config& config);

// `OwnAddressText`: "(" zone ":" net "/" node "." point ")".
std::string OwnAddressText(const OwnAddress& address);

// `MessageTrailer`: tear line, Origin line with the run's date and the own
// address, CR LF and the NUL that ends a stored message's text.
std::string MessageTrailer(const std::string& own_address_text, const LocalDateTime& run_start);

}  // namespace kobu

#endif  // KOBU_PROCESSOR_DATABASE_TABLE_H_
