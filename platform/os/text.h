#pragma once
// Text helpers that must not depend on the process locale: Qt sets the locale from
// the environment, but names compare with ASCII-only case folding and numbers in
// text files are always written with a '.' decimal point.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace os {

constexpr char asciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
constexpr char asciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

std::string toLowerAscii(std::string_view text);
std::string toUpperAscii(std::string_view text);
void lowerAsciiInPlace(std::string& text);

// Compares after folding A-Z to a-z, byte by byte as unsigned; a shorter text that
// is a prefix of the other sorts first. Result <0, 0 or >0.
int compareNoCase(std::string_view a, std::string_view b);
// The same over at most the first `count` characters of each.
int compareNoCaseN(std::string_view a, std::string_view b, size_t count);
bool equalNoCase(std::string_view a, std::string_view b);
bool equalNoCaseN(std::string_view a, std::string_view b, size_t count);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
bool endsWithNoCase(std::string_view text, std::string_view suffix);

// '*' (any run of characters) and '?' (one character) over the whole name, other
// characters without regard to case. On a mismatch the last '*' takes one more
// character, so the work is bounded by pattern times name: no pattern makes it
// backtrack without bound.
bool globMatchNoCase(std::string_view pattern, std::string_view name);

// True when the bytes are well-formed UTF-8: no overlong form, no surrogate, nothing
// beyond U+10FFFF and no character cut short. The system's eight-bit texts are UTF-8
// where they are valid UTF-8 (names on the disk) and Latin-1 where not (the game's own).
bool isUtf8(std::string_view text);

// Strict parses of a whole text: optional sign (signed forms only), decimal digits
// or "0x"/"0X" and hexadecimal digits, nothing before or after. Out of range or any
// stray character gives nullopt.
std::optional<int64_t> parseInt(std::string_view text);
std::optional<uint64_t> parseUInt(std::string_view text);
// Whole text as a C-locale floating-point number ("1.5", "-2e3"); nullopt otherwise.
std::optional<double> parseDouble(std::string_view text);

// Lenient leading parses in the manner of atol/atof, for formats that read "the
// number at the start": leading blanks are skipped, parsing stops at the first
// character that does not belong, no digits gives 0, integers out of range are
// clamped, and doubles out of range are infinite as with strtod. `used`, when given, receives the
// characters consumed (0 when none). leadingInt accepts decimal and, when `allowHex`, a "0x" prefix
// (never octal).
int64_t leadingInt(std::string_view text, bool allowHex = false, size_t* used = nullptr);
double leadingDouble(std::string_view text, size_t* used = nullptr);

}  // namespace os
