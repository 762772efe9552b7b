#pragma once
// The registry store's in-memory tree and its text file form. Internal to the
// store (registry.cpp); kept apart so the parser can be tested and fuzzed alone.
//
// File form (REGEDIT4-style, one value per line):
//   REGEDIT4
//   [HKEY_CURRENT_USER\Software\Vendrak Entertainment\Landrith]
//   "Name"="text"            string with exactly one terminating NUL, printable
//   "Count"=dword:0000002a   DWORD of 4 bytes
//   "Blob"=hex:01,02         binary
//   "Raw"=hex(1):41,42       string kept byte for byte (no terminator, controls...)
//   "Odd"=hex(4):01,02       DWORD whose size is not 4
//   @="text"                 the key's unnamed value
// Names escape '\' and '"' with a backslash.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/registry.h"

namespace os::registry_detail {

struct Key {
  std::string name;
  std::vector<RegistryValue> values;  // in the order first written
  std::vector<Key> subkeys;           // sorted by case-folded name

  RegistryValue* findValue(std::string_view name);
  const RegistryValue* findValue(std::string_view name) const;
  Key* findSubkey(std::string_view name);
  const Key* findSubkey(std::string_view name) const;
  // The existing subkey of that name (any case) or a new one, kept sorted.
  Key& subkey(std::string_view name);
  bool removeSubkey(std::string_view name);
  // Replaces data and type of an existing value (keeping its name's case) or
  // appends a new one.
  void setValue(std::string_view name, RegistryType type, std::vector<uint8_t> data);
};

// Keys nest at most this deep. The tree is walked, written and destroyed
// recursively, so a file naming a key millions of levels down must be refused
// rather than overflow the stack.
constexpr size_t kMaxKeyDepth = 512;

// Splits "A\B\C" into its components; nullopt when the path is empty, has an
// empty component, a component over 255 characters or a control character, or
// more than kMaxKeyDepth components.
std::optional<std::vector<std::string>> splitKeyPath(std::string_view path);
// A value name fits the file when it has no control characters and at most
// 16383 characters.
bool validValueName(std::string_view name);

// The tree parsed from the file's text; nullopt when any line does not parse.
std::optional<Key> parseRegistry(std::string_view text);
std::string formatRegistry(const Key& root);

}  // namespace os::registry_detail
