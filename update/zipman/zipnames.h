#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Names inside zip archives. Entries and folders are found without regard to
// case or to the kind of separator: "data/maps/x.bin", "DATA\MAPS\X.BIN" and
// "data\\maps/x.bin/" name the same thing.

inline bool isZipSeparator(char c) {
  return c == '/' || c == '\\';
}

// CRC-32 of the name folded to lower case with every separator left out, so all
// spellings of one name fall into one bucket.
uint32_t zipNameHash(std::string_view name);

// Character by character without regard to case; a run of separators in one
// name matches any run in the other, and separators left over at the end of
// either name are ignored.
bool zipNamesEqual(std::string_view a, std::string_view b);

// '?' matches one character, '*' any run (the shortest that lets the rest
// match); everything else compares without regard to case. "*.*" needs a dot.
bool wildcardMatch(std::string_view name, std::string_view pattern);

// Whether a name from an archive may become a path below the folder it is
// extracted into: not empty, not absolute, no drive prefix, no "." or ".."
// component, no control character.
bool isSafeEntryName(std::string_view name);

// An archive's title: its file name without folder and extension.
std::string zipArchiveTitle(std::string_view path);
