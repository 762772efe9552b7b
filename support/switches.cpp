/*
 * Finds library switches in the process's command line and reads flags and numbers from them. The
 * command line is read once from /proc/self/cmdline, its NUL separators are turned into blanks,
 * and the result is cached. Vendrak_FindSwitch searches that cached text with findSwitchIn and
 * returns a pointer into it. Vendrak_GetSwitchValue turns that pointer back into an offset so
 * parseSwitchValue can read the number behind the match. Matching ignores ASCII case and needs the
 * switch text to be followed by the end of the line, a blank or '='. Vendrak_IsLibrarySwitch
 * compares the start of a single argument against the fixed table.
 */
#include "support/switches.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

// The array's length is fixed by VENDRAK_LIBRARY_SWITCH_COUNT, so an extra entry here would not
// compile.
const char* const Vendrak_LibrarySwitches[VENDRAK_LIBRARY_SWITCH_COUNT] = {
    "-memfussy",
    "-memnofussy",
    "-memfrontalign",
    "-zanvo",
    "-memset",
    "-memnoset",
    "-fpufussy",
    "-fpunofussy",
    "-dprinton",
    "-dprintoff",
    "-dprintfile",
    "-memorystatus",
    "-performancestatus",
    "-disableimagehlp",
    "-enableimagehlp",
    "-disableimagehlplines",
    "-enableimagehlplines",
    "-debughelper",
    "-debughelperold",
    "-saveresources",
    "-assertmethod",
};

namespace vendrak {

namespace {

// Lowers only ASCII A to Z and does not depend on the locale, so every other byte compares
// unchanged.
char foldAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Prefix test that ignores case. A text shorter than the prefix never matches, so "-mem" does not
// match "-memset".
bool startsWithFolded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (foldAscii(text[i]) != foldAscii(prefix[i])) return false;
  }
  return true;
}

// A match counts only if the switch ends here, at the line end, at '=' or at whitespace. So
// "-memset" matches in "-memset=1" but not in "-memsetx".
bool endsSwitch(std::string_view line, size_t pos) {
  if (pos >= line.size()) return true;
  const unsigned char c = static_cast<unsigned char>(line[pos]);
  return c == '=' || std::isspace(c);
}

// Arguments in /proc/self/cmdline are separated and ended by NUL bytes. Trailing NULs are trimmed
// so the joined line has no trailing blank, and inner ones become spaces, so "prog\0-memset\0"
// gives "prog -memset".
std::string readCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!line.empty() && line.back() == '\0') line.pop_back();
  for (char& c : line) {
    if (c == '\0') c = ' ';
  }
  return line;
}

}  // namespace

// Returns a view of a function-local static, which the language initialises once, on the first
// call, even when threads race.
std::string_view rawCommandLine() {
  // Read once: options never change after the first look, and the positions
  // handed out by Vendrak_FindSwitch stay valid for the life of the process.
  static const std::string line = readCommandLine();
  return line;
}

// Tries every start position from left to right and returns the offset just past the first match.
// For "prog -dprinton x" and "-dprinton", the match starts at 5 and the result is 5 + 9 = 14. Only
// the end of a match is checked, so a match may begin in the middle of a word.
size_t findSwitchIn(std::string_view line, std::string_view switchText) {
  // Empty switch text would match at every position, so it is refused.
  if (switchText.empty() || line.size() < switchText.size()) return std::string_view::npos;
  for (size_t pos = 0; pos + switchText.size() <= line.size(); ++pos) {
    if (startsWithFolded(line.substr(pos), switchText) &&
        endsSwitch(line, pos + switchText.size())) {
      return pos + switchText.size();
    }
  }
  return std::string_view::npos;
}

// Skips any mix of blanks, tabs and '=', then reads hexadecimal after "0x" or "0X", else signed
// decimal. from_chars stops at the first non-digit, so "12 rest" gives 12, while text with no
// digits gives the default.
int32_t parseSwitchValue(std::string_view text, int32_t defaultValue) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '=')) ++pos;
  text.remove_prefix(pos);
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    uint64_t value = 0;
    // Parsed as 64 bits and cut to the low 32, so "0xFFFFFFFF" yields -1. A bare "0x" has no
    // digits and gives the default.
    const auto result = std::from_chars(first + 2, last, value, 16);
    if (result.ec != std::errc()) return defaultValue;
    return static_cast<int32_t>(static_cast<uint32_t>(value));
  }
  // Decimal also keeps only the low 32 bits: "-1" stays -1, while "4294967296" wraps to 0.
  int64_t value = 0;
  const auto result = std::from_chars(first, last, value, 10);
  if (result.ec != std::errc()) return defaultValue;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

}  // namespace vendrak

// The returned pointer points into the cached line and stays valid for the life of the process.
const char* Vendrak_FindSwitch(const char* switchText) {
  if (switchText == nullptr || *switchText == '\0') return nullptr;
  const std::string_view line = vendrak::rawCommandLine();
  const size_t end = vendrak::findSwitchIn(line, switchText);
  return end == std::string_view::npos ? nullptr : line.data() + end;
}

// Off switches are checked after on switches, so when both are present the result is false. Null
// switch arguments find nothing, and the label and the int are not read.
bool Vendrak_GetSwitchFlag(const char*, int, bool defaultValue, const char* onSwitch1,
                           const char* offSwitch1, const char* onSwitch2, const char* offSwitch2) {
  bool value = defaultValue;
  if (Vendrak_FindSwitch(onSwitch1) || Vendrak_FindSwitch(onSwitch2)) value = true;
  if (Vendrak_FindSwitch(offSwitch1) || Vendrak_FindSwitch(offSwitch2)) value = false;
  return value;
}

// The pointer is turned back into an offset into the same cached line, so the parse sees only the
// text behind the switch. For example, "-assertmethod=0x5" gives 5.
int32_t Vendrak_GetSwitchValue(const char*, int, int32_t defaultValue, const char* switchText) {
  const char* behind = Vendrak_FindSwitch(switchText);
  if (behind == nullptr) return defaultValue;
  const std::string_view line = vendrak::rawCommandLine();
  const size_t offset = static_cast<size_t>(behind - line.data());
  return vendrak::parseSwitchValue(line.substr(offset), defaultValue);
}

// Only the start of the text is compared, with no end check, so "-memsetfoo" also counts as a
// library switch.
bool Vendrak_IsLibrarySwitch(const char* text) {
  if (text == nullptr) return false;
  const std::string_view view(text);
  for (const char* known : Vendrak_LibrarySwitches) {
    if (vendrak::startsWithFolded(view, known)) return true;
  }
  return false;
}
