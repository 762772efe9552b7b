/*
 * Locale-independent text helpers: ASCII case folding and no-case comparison built on
 * compareNoCase, strict whole-text integer and double parses, atol/atof-style leading parses, a
 * no-case glob and a UTF-8 check. The integer parses go through std::from_chars, either directly
 * or by way of parseMagnitude. Both double parses go through strtod_l with a C locale made once,
 * so neither case folding nor the decimal point follows the process locale.
 */
#include "platform/os/text.h"

#include <locale.h>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <limits>

namespace os {

std::string toLowerAscii(std::string_view text) {
  std::string out(text);
  lowerAsciiInPlace(out);
  return out;
}

std::string toUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = asciiUpper(c);
  return out;
}

void lowerAsciiInPlace(std::string& text) {
  for (char& c : text) c = asciiLower(c);
}

int compareNoCase(std::string_view a, std::string_view b) {
  // Only the common length is compared byte by byte; a difference there decides by unsigned folded
  // byte, so "abc" against "ABD" gives -1 at index 2, and otherwise the shorter text sorts first.
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(asciiLower(a[i]));
    auto cb = static_cast<unsigned char>(asciiLower(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int compareNoCaseN(std::string_view a, std::string_view b, size_t count) {
  return compareNoCase(a.substr(0, count), b.substr(0, count));
}

bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && compareNoCase(a, b) == 0;
}

bool equalNoCaseN(std::string_view a, std::string_view b, size_t count) {
  return compareNoCaseN(a, b, count) == 0;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
  // Taking the last suffix.size() characters is only valid after the size check, which &&
  // evaluates first.
  return text.size() >= suffix.size() &&
         equalNoCase(text.substr(text.size() - suffix.size()), suffix);
}

namespace {

bool hasHexPrefix(std::string_view text) {
  return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

// Digits only (no sign, no blanks), decimal or "0x" hexadecimal, all consumed.
std::optional<uint64_t> parseMagnitude(std::string_view text) {
  int base = 10;
  if (hasHexPrefix(text)) {
    base = 16;
    text.remove_prefix(2);
  }
  // The sign check also applies after a "0x" prefix, so "0x-5" and "0x+5" are rejected, as is a
  // plain "+5" given to parseUInt.
  if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<uint64_t> parseUInt(std::string_view text) {
  return parseMagnitude(text);
}

std::optional<int64_t> parseInt(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  std::optional<uint64_t> magnitude = parseMagnitude(text);
  if (!magnitude) return std::nullopt;
  constexpr uint64_t kMaxPositive = std::numeric_limits<int64_t>::max();
  if (negative) {
    // The negative range reaches one further: "-9223372036854775808" has magnitude 2^63, which 0 -
    // magnitude wraps to exactly INT64_MIN.
    if (*magnitude > kMaxPositive + 1) return std::nullopt;
    return static_cast<int64_t>(0 - *magnitude);
  }
  if (*magnitude > kMaxPositive) return std::nullopt;
  return static_cast<int64_t>(*magnitude);
}

namespace {

locale_t cLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// strtod_l needs a terminated string; the copy also bounds what it may read.
double parseDoublePrefix(std::string_view text, size_t* used) {
  std::string copy(text);
  char* end = nullptr;
  double value = strtod_l(copy.c_str(), &end, cLocale());
  *used = static_cast<size_t>(end - copy.c_str());
  return value;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

std::optional<double> parseDouble(std::string_view text) {
  // strtod_l skips leading blanks itself, so a blank first character is rejected here to keep the
  // parse whole-text; empty text is rejected too.
  if (text.empty() || isBlank(text[0])) return std::nullopt;
  size_t used = 0;
  double value = parseDoublePrefix(text, &used);
  // Any character strtod_l did not take, such as the x in "1.5x", gives nullopt.
  if (used != text.size()) return std::nullopt;
  return value;
}

int64_t leadingInt(std::string_view text, bool allowHex, size_t* used) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int base = 10;
  // Hex is taken only when a hex digit follows the prefix, so "0xg" reads as decimal 0 with one
  // character used.
  if (allowHex && hasHexPrefix(text.substr(i)) && i + 2 < text.size() &&
      std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
    base = 16;
    i += 2;
  }
  uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), magnitude, base);
  // A sign with no digits after it still counts as no number: "-" gives 0 and used 0, even though
  // the sign was stepped over.
  if (end == text.data() + i) {
    if (used) *used = 0;
    return 0;
  }
  if (used) *used = static_cast<size_t>(end - text.data());
  constexpr uint64_t kMaxPositive = std::numeric_limits<int64_t>::max();
  // from_chars still consumes every digit on overflow, so used covers them all, and the magnitude
  // is forced past the int64 range to clamp: "99999999999999999999" gives INT64_MAX, and with a
  // leading '-' INT64_MIN.
  if (ec == std::errc::result_out_of_range) magnitude = std::numeric_limits<uint64_t>::max();
  if (negative)
    return magnitude > kMaxPositive ? std::numeric_limits<int64_t>::min()
                                    : -static_cast<int64_t>(magnitude);
  return magnitude > kMaxPositive ? std::numeric_limits<int64_t>::max()
                                  : static_cast<int64_t>(magnitude);
}

double leadingDouble(std::string_view text, size_t* used) {
  size_t consumed = 0;
  double value = parseDoublePrefix(text, &consumed);
  if (used) *used = consumed;
  // No characters consumed gives 0.0 whatever strtod_l returned; blanks strtod_l skipped at the
  // start count in used.
  return consumed ? value : 0.0;
}

bool globMatchNoCase(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || asciiLower(pattern[p]) == asciiLower(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // On a mismatch the last '*' swallows one more name character and matching resumes just
      // after it: "a*c" against "abbc" tries 'c' at name positions 1, 2 and 3 before it matches.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool isUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The range of the second byte is what rules out overlong forms (after E0 and
    // F0), surrogates (after ED) and code points beyond U+10FFFF (after F4).
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      // Continuation bytes 80..BF, C0 and C1, which could only begin overlong forms, and F5..FF
      // cannot lead a character.
      return false;
    }
    // The length is checked before the second and later bytes are read, so a sequence cut off at
    // the end is rejected instead of read past the text.
    if (text.size() - i < length) return false;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high) return false;
    for (size_t k = 2; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace os
