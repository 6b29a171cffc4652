#include "host/console_text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

namespace kobu {

namespace {

constexpr char kShownControl = '?';

bool IsShownAsControl(unsigned char byte) { return (byte < 0x20 && byte != '\n') || byte == 0x7f; }

// The UTF-8 form of one code page 437 byte; "?" when the C library cannot
// convert it (its conversion tables missing).
std::string Utf8OfCodePage437(iconv_t converter, unsigned char byte) {
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(1, kShownControl);
  char in = static_cast<char>(byte);
  char out[8];
  char* in_next = &in;
  char* out_next = out;
  std::size_t in_left = 1;
  std::size_t out_left = sizeof out;
  if (::iconv(converter, &in_next, &in_left, &out_next, &out_left) ==
      static_cast<std::size_t>(-1)) {
    return std::string(1, kShownControl);
  }
  return std::string(out, static_cast<std::size_t>(out_next - out));
}

// The locale name that rules LC_CTYPE, as the C library looks it up.
std::string LocaleNameOfEnvironment() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

bool NameSaysUtf8(std::string_view name) {
  std::string folded;
  for (char c : name) {
    if (c != '-') folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return folded.find(".utf8") != std::string::npos;
}

}  // namespace

ConsoleText::ConsoleText(ConsoleCharset charset) {
  iconv_t converter = reinterpret_cast<iconv_t>(-1);
  if (charset == ConsoleCharset::kUtf8FromCodePage437) converter = ::iconv_open("UTF-8", "CP437");
  for (int value = 0; value < 256; ++value) {
    const unsigned char byte = static_cast<unsigned char>(value);
    if (IsShownAsControl(byte) ||
        (charset == ConsoleCharset::kWithoutC1 && byte >= 0x80 && byte < 0xa0)) {
      shown_[byte] = std::string(1, kShownControl);
    } else if (byte < 0x80 || charset != ConsoleCharset::kUtf8FromCodePage437) {
      shown_[byte] = std::string(1, static_cast<char>(byte));
    } else {
      shown_[byte] = Utf8OfCodePage437(converter, byte);
    }
  }
  if (converter != reinterpret_cast<iconv_t>(-1)) ::iconv_close(converter);
}

std::string ConsoleText::Shown(std::string_view text) const {
  std::string out;
  AppendShown(text, out);
  return out;
}

void ConsoleText::AppendShown(std::string_view text, std::string& out) const {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A CR that ends a line with the LF after it is part of the line end.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += c;
      continue;
    }
    out += shown_[static_cast<unsigned char>(c)];
  }
}

bool EnvironmentLocaleIsUtf8() {
  locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) {
    // A locale that is named but not installed still tells what the
    // terminal expects.
    return NameSaysUtf8(LocaleNameOfEnvironment());
  }
  const char* codeset = ::nl_langinfo_l(CODESET, locale);
  const bool utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0);
  ::freelocale(locale);
  return utf8;
}

}  // namespace kobu
