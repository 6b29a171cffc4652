#include "importer/text_encoding.h"

#include <iconv.h>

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
  Converter converter(from);
  Cp437Text result;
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
