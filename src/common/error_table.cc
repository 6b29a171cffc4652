/*
 * Turns run-time error numbers into console text: the error line takes its wording from a fixed
 * table, and a second line names the file concerned.
 */
#include "common/error_table.h"

#include <array>
#include <utility>

#include "common/text.h"
#include "host/fatal_error.h"

namespace kobu {

namespace {

// Lookup compares numbers and does not use the position, so gaps such as 8 or 12 need no filler
// rows.
constexpr std::pair<int, std::string_view> kErrorMessageTable[] = {
    {2, "syntax error"},
    {3, "return without gosub"},
    {4, "out of data"},
    {5, "illegal function call"},
    {6, "overflow"},
    {7, "out of memory"},
    {9, "subscript out of range"},
    {10, "duplicate definition"},
    {11, "division zero"},
    {13, "type mismatch"},
    {14, "out of string space"},
    {16, "string formula too complex"},
    {19, "no resume"},
    {20, "resume without error"},
    {24, "device timeout"},
    {25, "device fault"},
    {27, "out of paper"},
    {39, "case else expected"},
    {40, "variable Requestuired"},
    {50, "field overflow"},
    {51, "internal error"},
    {52, "bad file name or number"},
    {53, "file not found"},
    {54, "bad file mode"},
    {55, "file already open"},
    {56, "field statement active"},
    {57, "device i/o error"},
    {58, "file already exists"},
    {59, "bad record len"},
    {61, "disk full"},
    {62, "input past end of file"},
    {63, "bad record number"},
    {64, "bad filename"},
    {67, "too many open files"},
    {68, "device unavailable"},
    {69, "comm buffer overflow"},
    {70, "permission denied"},
    {71, "disk not ready"},
    {72, "disk media error"},
    {73, "advanced feature unavailable"},
    {74, "rename across disks"},
    {75, "path / file access error"},
    {76, "path not found"},
};

}  // namespace

// A linear search in which the first matching row wins. The view returned points at a string
// literal, so it stays valid for the whole run.
std::string_view ErrorMessageText(int number) {
  for (const auto& [row, text] : kErrorMessageTable) {
    if (row == number) return text;
  }
  return {};
}

std::string ErrorLineText(int number) {
  // A number without a row still gives a line, with nothing between the quotes.
  return "Error" + ConsoleNumber(number) + "\"" + std::string(ErrorMessageText(number)) + "\"";
}

std::string FailedFileLine(int number, std::string_view detail, std::string_view path) {
  // These two numbers use the detail alone, even when it is empty and a path is given. Error 53
  // with path A.CFG gives "Path: A.CFG" and drops its detail.
  if (number == kErrorBadFileName || number == kErrorPathFileAccess) return std::string(detail);
  if (path.empty()) return {};
  return "Path: " + std::string(path);
}

}  // namespace kobu
