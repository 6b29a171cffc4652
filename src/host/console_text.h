// How text is made fit to be shown on the console. Names, subjects and
// request texts come from outside and may hold any byte; the console shows
// each C0 control byte other than the line end ("\n", or "\r\n" in text the
// programs write as files are written), and DEL, as "?", so that
// a netmail cannot move the cursor, ring the bell or start an escape sequence
// on the sysop's screen or in the mail of a cron job. On a terminal whose
// locale is UTF-8, text in code page 437 is shown converted to UTF-8, so that
// MÜLLER reads as written; on any terminal no byte of 0x80 to 0x9F (the C1
// controls of an 8-bit terminal) reaches it by itself.
#ifndef KOBU_HOST_CONSOLE_TEXT_H_
#define KOBU_HOST_CONSOLE_TEXT_H_

#include <array>
#include <string>
#include <string_view>

namespace kobu {

// What the console does with the bytes that are not controls.
enum class ConsoleCharset {
  kBytesAsTheyAre,       // off a terminal; a UTF-8 terminal showing host text
  kWithoutC1,            // a terminal of another locale: 0x80 to 0x9F as "?"
  kUtf8FromCodePage437,  // a UTF-8 terminal showing the system's text
};

// The replacement of each byte, worked out once.
class ConsoleText {
 public:
  explicit ConsoleText(ConsoleCharset charset);

  // `text` with every byte replaced by what the console shows for it; "\n"
  // and a CR just before one stay.
  std::string Shown(std::string_view text) const;
  void AppendShown(std::string_view text, std::string& out) const;

 private:
  std::array<std::string, 256> shown_;
};

// True when the locale of the environment (LC_ALL, LC_CTYPE, LANG) uses
// UTF-8. The program's own locale is left as it is.
bool EnvironmentLocaleIsUtf8();

}  // namespace kobu

#endif  // KOBU_HOST_CONSOLE_TEXT_H_
