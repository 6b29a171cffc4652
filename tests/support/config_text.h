// The text of a small configuration file for tests: the own address
// 2:250/101.0, the log, language and netmail names, the request limits, the
// BBS lines, and one line per database ("directory,name,description,Y,Y").
#ifndef KOBU_TESTS_SUPPORT_CONFIG_TEXT_H_
#define KOBU_TESTS_SUPPORT_CONFIG_TEXT_H_

#include <string>
#include <vector>

namespace kobu::testing {

struct ConfigText {
  std::string log_file = ".\\KOBU_E.LOG";
  std::string language_file = ".\\KOBU_E.LNG";
  std::string netmail_area = ".\\NETMAIL\\";
  std::string limits = "5,5";  // requests per scan, per message
  std::string bbs_name = "BBS";
  std::vector<std::string> databases;

  // The file's content, lines ended CR LF.
  std::string Text() const;
};

}  // namespace kobu::testing

#endif  // KOBU_TESTS_SUPPORT_CONFIG_TEXT_H_
