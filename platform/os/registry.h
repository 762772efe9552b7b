#pragma once
// The settings store of the current user, one typed store for every registry access
// of the system (support library key class, renderer options, editor profile and
// recent files). It lives in one text file:
//   $VENDRAK_REGISTRY_FILE, else ${XDG_CONFIG_HOME:-$HOME/.config}/vendrak/registry.reg
// Every write is a read-modify-write under an flock, written to a temporary file
// that is renamed over the old one, so two processes never lose each other's
// values and a crash never leaves half a file. Readers reload when the file changed.
// A file that does not parse is moved aside to "registry.reg.bad" and the store
// starts empty.
//
// Key paths are relative to the user's root and use '\' ("Software\Vendrak
// Entertainment\Landrith"). Key and value names compare without regard to case
// (ASCII folding) and keep the case they were created with.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// Value types, with the numbers stored in the settings files and compared by callers.
enum class RegistryType : uint32_t {
  String = 1,
  Binary = 3,
  DWord = 4,
};

struct RegistryValue {
  std::string name;
  RegistryType type = RegistryType::Binary;
  // The exact bytes: a DWORD is 4 little-endian bytes; a string keeps its bytes as
  // written, with or without a terminating NUL.
  std::vector<uint8_t> data;
};

// An open key: a path that existed (or was created) when it was opened. Operations
// on a key deleted since then fail, as they do on Windows.
class RegistryKey {
 public:
  // Opening for reading fails on a missing key; creating makes the key and every
  // missing parent. Both fail on an empty path, an empty component or a name with
  // control characters or longer than 255 characters, or a path more than 512
  // keys deep.
  static std::optional<RegistryKey> open(std::string_view path);
  static std::optional<RegistryKey> create(std::string_view path);

  const std::string& path() const { return m_path; }

  std::optional<RegistryValue> value(std::string_view name) const;
  // A DWORD value (type DWORD and exactly 4 bytes), else nullopt.
  std::optional<uint32_t> dword(std::string_view name) const;
  // A string value's text: its bytes up to the first NUL, else nullopt.
  std::optional<std::string> string(std::string_view name) const;

  bool setValue(std::string_view name, RegistryType type, std::span<const uint8_t> data);
  bool setDWord(std::string_view name, uint32_t value);
  // Stores the text's bytes followed by a terminator when `withTerminator`.
  bool setString(std::string_view name, std::string_view text, bool withTerminator = true);
  bool setBinary(std::string_view name, std::span<const uint8_t> data);
  // False when there was no such value.
  bool deleteValue(std::string_view name);

  // Values in the order they were first written; subkey names sorted without
  // regard to case. Empty when the key is gone.
  std::vector<RegistryValue> values() const;
  std::vector<std::string> subkeyNames() const;

 private:
  explicit RegistryKey(std::string path) : m_path(std::move(path)) {}
  std::string m_path;
};

// Removes a key with all its values and subkeys. False when there was no such key.
bool deleteRegistryKey(std::string_view path);
bool registryKeyExists(std::string_view path);

// The file the store uses (from the environment, read on each use so tests can
// point it elsewhere).
std::string registryFilePath();

}  // namespace os
