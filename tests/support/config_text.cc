/*
 * Joins the fields into configuration text, taking the database count from the vector so that it
 * matches the lines that follow it.
 */
#include "support/config_text.h"

namespace kobu::testing {

std::string ConfigText::Text() const {
  std::string text = "2,250,101,0\r\n" + log_file + "\r\n" + language_file + "\r\n" + netmail_area +
                     "\r\n" + limits + "\r\n" + bbs_name + "\r\nSam\r\nSysop\r\n\"\"\r\n" +
                     std::to_string(databases.size()) + "\r\n";
  for (const std::string& line : databases) text += line + "\r\n";
  return text;
}

}  // namespace kobu::testing
