#pragma once
// The renderer library's own small registry key class over the settings store:
// keys below "Software\Vendrak Entertainment\<application>". A key that could not
// be opened reads as defaults and drops writes.

#include <optional>
#include <string>

#include "platform/os/registry.h"

class ZephRegKey {
 public:
  // Opens (reading) or creates (writing) the application's key and then the
  // subkey below it, when one is given.
  bool Open(bool forReading, const char* application, const char* subkey);
  int ReadDword(const char* name, int defaultValue) const;
  bool WriteDword(const char* name, int value);
  // Reads at most size bytes into the buffer; without the value, copies the
  // default (terminated, at most size bytes) or stores an empty text.
  void ReadString(const char* name, char* buffer, int size, const char* defaultText) const;
  // Stores exactly length bytes of text.
  bool WriteString(const char* name, const char* text, int length);
  void Close();

  const std::optional<os::RegistryKey>& key() const { return m_key; }

  static std::string ApplicationPath(const char* application);

 private:
  std::optional<os::RegistryKey> m_key;
};
