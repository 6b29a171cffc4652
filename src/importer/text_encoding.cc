#include "importer/text_encoding.h"

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/text.h"
#include "host/fatal_error.h"

namespace kobu {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kTargetCharset = "CP437//TRANSLIT";
constexpr char kReplacement = '?';

// The length of the valid UTF-8 sequence at the start of `text`; 0 when it
// does not start with one.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length;
  unsigned long value;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3F);
  }
  // Overlong forms, surrogates and values beyond the last code point.
  if ((length == 3 && value < 0x800) || (length == 4 && value < 0x10000)) return 0;
  if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
  return length;
}

constexpr std::size_t kAsciiWords = 8;
constexpr std::size_t kAsciiBlock = kAsciiWords * sizeof(std::uint64_t);

// The bytes of the blocks of 64 at the start of `text` that hold ASCII only;
// 0 when the first block is shorter or holds another byte. The eight words
// of a block are tested together, which the compiler turns into vector code.

std::size_t AsciiBlockBytes(std::string_view text) {
  std::size_t done = 0;
  while (text.size() - done >= kAsciiBlock) {
    std::uint64_t words[kAsciiWords];
    std::memcpy(words, text.data() + done, kAsciiBlock);
    std::uint64_t any = 0;
    for (const std::uint64_t word : words) any |= word;
    if ((any & 0x8080808080808080u) != 0) break;
    done += kAsciiBlock;
  }
  return done;
}

// The base letters of U+0100..U+017F (Latin Extended-A), one a code point;
// "*" marks the few that stand for two letters (kTwoLetterBases).
constexpr std::string_view kExtendedABases =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi**JjKkqLlLlLlLlLlNnNnNn*NnOoOoOo**"
    "RrRrRrSsSsSs"
    "SsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
struct TwoLetterBase {
  char32_t code_point;
  std::string_view letters;
};
constexpr TwoLetterBase kTwoLetterBases[] = {{0x0132, "IJ"}, {0x0133, "ij"}, {0x0149, "'n"},
                                             {0x0152, "OE"}, {0x0153, "oe"}, {0x00DE, "TH"},
                                             {0x00FE, "th"}};
// The letters of U+00C0..U+00FF that code page 437 lacks, and their bases;
// a blank where code page 437 has the letter itself.
constexpr std::string_view kLatin1Bases =
    "AAAA    E EEIIII"
    "D OOOO xOUUU Y  "
    "   a            "
    "d    o  o    y  ";

// UTF-8 text whose letters the C library's conversion would not know become
// their base letters first; what is left to it is what code page 437 has.
std::string BaseLettersFirst(std::string_view text, std::size_t& replaced) {
  std::string result;
  result.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = std::max<std::size_t>(Utf8SequenceLength(text), 1);
    const std::string_view sequence = text.substr(0, length);
    std::string_view base;
    if (length == 2) {
      const char32_t code_point = (static_cast<char32_t>(sequence[0] & 0x1F) << 6) |
                                  static_cast<char32_t>(sequence[1] & 0x3F);
      base = LatinBaseLetters(code_point);
    }
    if (base.empty()) {
      result += sequence;
    } else {
      result += base;
      ++replaced;
    }
    text.remove_prefix(length);
  }
  return result;
}

// A UTF-8 locale for the conversion's transliteration, whose tables the C
// locale lacks; null when the system has none. The program's own locale
// stays C: this one is put in place only on the converting thread, only
// while it converts.
locale_t TransliterationLocale() {
  static const locale_t locale = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      if (const locale_t found = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(0))) {
        return found;
      }
    }
    return static_cast<locale_t>(0);
  }();
  return locale;
}

// The transliteration locale in place on this thread for its lifetime.
class LocaleScope {
 public:
  explicit LocaleScope(locale_t locale)
      : previous_(locale ? ::uselocale(locale) : static_cast<locale_t>(0)) {}
  ~LocaleScope() {
    if (previous_) ::uselocale(previous_);
  }
  LocaleScope(const LocaleScope&) = delete;
  LocaleScope& operator=(const LocaleScope&) = delete;

 private:
  locale_t previous_;
};

// One iconv conversion descriptor, closed when done.
class Converter {
 public:
  explicit Converter(const char* from)
      : descriptor_(::iconv_open(std::string(kTargetCharset).c_str(), from)) {
    if (descriptor_ == reinterpret_cast<iconv_t>(-1)) {
      // The C library always has these character sets; without them the
      // importer cannot do its work at all.
      throw FatalError(kErrorInternal, std::string("iconv cannot convert from ") + from);
    }
  }
  ~Converter() { ::iconv_close(descriptor_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  iconv_t get() const { return descriptor_; }

 private:
  iconv_t descriptor_;
};

Cp437Text Convert(std::string_view text, const char* from, TextEncoding encoding) {
  const LocaleScope locale(TransliterationLocale());
  Converter converter(from);
  Cp437Text result;
  std::string based;
  if (!TransliterationLocale() && encoding == TextEncoding::kUtf8) {
    based = BaseLettersFirst(text, result.replaced);
    text = based;
  }
  // Transliterations may be longer than their character ("EUR"); the buffer
  // grows when iconv runs out of room.
  std::string output(text.size() + 16, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  std::size_t written = 0;
  while (in_left > 0) {
    char* out = output.data() + written;
    std::size_t out_left = output.size() - written;
    const std::size_t count = ::iconv(converter.get(), &in, &in_left, &out, &out_left);
    written = output.size() - out_left;
    if (count != static_cast<std::size_t>(-1)) {
      result.replaced += count;  // irreversible conversions: transliterations
      continue;
    }
    if (errno == E2BIG) {
      output.resize(output.size() * 2);
      continue;
    }
    // An invalid or incomplete sequence, or a character iconv could not
    // transliterate: "?" for it, and on after it.
    std::size_t skip = 1;
    if (errno == EINVAL) {
      skip = in_left;  // a sequence cut off by the end of the text
    } else if (encoding == TextEncoding::kUtf8) {
      const std::size_t length = Utf8SequenceLength(std::string_view(in, in_left));
      if (length > 0) skip = length;
    }
    if (written == output.size()) output.resize(output.size() * 2);
    output[written++] = kReplacement;
    ++result.replaced;
    in += skip;
    in_left -= skip;
  }
  output.resize(written);
  result.text = std::move(output);
  return result;
}

}  // namespace

std::string_view LatinBaseLetters(char32_t code_point) {
  for (const TwoLetterBase& base : kTwoLetterBases) {
    if (base.code_point == code_point) return base.letters;
  }
  if (code_point >= 0xC0 && code_point < 0x100) {
    const std::string_view letter = kLatin1Bases.substr(code_point - 0xC0, 1);
    return letter == " " ? std::string_view() : letter;
  }
  if (code_point >= 0x100 && code_point < 0x180)
    return kExtendedABases.substr(code_point - 0x100, 1);
  // Romanian and Latvian letters with a comma below.
  if (code_point >= 0x218 && code_point < 0x21C)
    return std::string_view("SsTt").substr(code_point - 0x218, 1);
  return {};
}

std::optional<TextEncoding> ParseEncodingName(std::string_view name) {
  const std::string folded = FoldUpper(name);
  if (folded == "UTF-8") return TextEncoding::kUtf8;
  if (folded == "CP437") return TextEncoding::kCp437;
  if (folded == "LATIN-1") return TextEncoding::kLatin1;
  return std::nullopt;
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

TextEncoding DetectEncoding(std::string_view text) {
  if (text.starts_with(kUtf8ByteOrderMark)) return TextEncoding::kUtf8;
  bool non_ascii = false;
  while (!text.empty()) {
    // Runs of ASCII, the bulk of most files, a block at a time: the importer
    // looks at every file before it reads it, so this pass lies on its path.
    text.remove_prefix(AsciiBlockBytes(text));
    // Then the block that is not (or the short end) sequence by sequence.
    const std::size_t block_end = text.size() - std::min(text.size(), kAsciiBlock);
    while (text.size() > block_end) {
      const std::size_t length = Utf8SequenceLength(text);
      if (length == 0) return TextEncoding::kCp437;
      non_ascii = non_ascii || length > 1;
      text.remove_prefix(length);
    }
  }
  return non_ascii ? TextEncoding::kUtf8 : TextEncoding::kCp437;
}

Cp437Text ConvertToCp437(std::string_view text, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8:
      if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
      return Convert(text, "UTF-8", encoding);
    case TextEncoding::kLatin1:
      return Convert(text, "ISO-8859-1", encoding);
    case TextEncoding::kCp437:
      break;
  }
  return {std::string(text), 0};
}

}  // namespace kobu
