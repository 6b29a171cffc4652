// The error table shared by both programs: the text of each run-time error
// number 1 to 76. Numbers without a row, and 0, have an empty text.
#ifndef KOBU_COMMON_ERROR_TABLE_H_
#define KOBU_COMMON_ERROR_TABLE_H_

#include <string>
#include <string_view>

namespace kobu {

inline constexpr int kErrorTableSize = 76;

std::string_view ErrorMessageText(int number);

// "Error" + the number with its blanks + the number's text in double quotes:
// error 53 gives Error 53 "file not found".
std::string ErrorLineText(int number);

// The console line after the error line that names the file or directory a
// failure concerns: for a bad file name (64: a symbolic link, a FIFO or a
// device where a file is to be) and for a database that an interrupted
// import left (75) `detail`, which says what the name is and what to do
// ("/srv/kobu/KOBU_E.LOG: a symbolic link"); for any other failure that has
// a `path`, "Path: " + it; else empty.
std::string FailedFileLine(int number, std::string_view detail, std::string_view path);

}  // namespace kobu

#endif  // KOBU_COMMON_ERROR_TABLE_H_
