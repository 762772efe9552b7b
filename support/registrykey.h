#pragma once
// One key of the current user's settings under "Software\Vendrak Entertainment\",
// opened either for reading or for writing. Reads fall back to their defaults
// (and clamp numbers to a range); writes do nothing on a key opened for reading
// or one that could not be opened. The Exchange members read or write one
// variable according to the mode, so one routine both loads and saves a set of
// settings.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/os/registry.h"

// The support library's own settings group.
inline constexpr const char* VENDRAK_LIBRARY_GROUP = "Vendrak Library";

class CVendrakRegistryKey {
 public:
  // Reading opens an existing key; writing creates it (and its parents) or
  // opens it. The group, when given, sits between the maker's key and the name.
  CVendrakRegistryKey(bool reading, const char* name, const char* group = nullptr);
  ~CVendrakRegistryKey() { Close(); }
  CVendrakRegistryKey(const CVendrakRegistryKey&) = delete;
  CVendrakRegistryKey& operator=(const CVendrakRegistryKey&) = delete;

  void Close();
  bool IsOpen() const { return m_key.has_value(); }
  bool IsReading() const { return m_reading; }

  // True when the value is a string that fits the buffer with its terminator;
  // otherwise the default goes in, cut to the buffer. The buffer always ends
  // terminated.
  bool ReadString(const char* name, char* buffer, size_t bufferSize, const char* defaultValue);
  void WriteString(const char* name, const char* text);
  // The stored DWORD clamped to [minimum, maximum] (raised first, then
  // lowered); the default when there is none.
  int32_t ReadLong(const char* name, int32_t minimum, int32_t maximum, int32_t defaultValue);
  uint32_t ReadULong(const char* name, uint32_t minimum, uint32_t maximum, uint32_t defaultValue);
  void WriteLong(const char* name, int32_t value);
  void WriteULong(const char* name, uint32_t value);
  bool ReadBool(const char* name, bool defaultValue);
  void WriteBool(const char* name, bool value);

  void Exchange(const char* name, uint32_t& value, uint32_t minimum, uint32_t maximum,
                uint32_t defaultValue);
  void Exchange(const char* name, int32_t& value, int32_t minimum, int32_t maximum,
                int32_t defaultValue);
  void Exchange(const char* name, int16_t& value, int16_t minimum, int16_t maximum,
                int16_t defaultValue);
  void Exchange(const char* name, uint16_t& value, uint16_t minimum, uint16_t maximum,
                uint16_t defaultValue);
  void Exchange(const char* name, char& value, char minimum, char maximum, char defaultValue);
  void Exchange(const char* name, signed char& value, signed char minimum, signed char maximum,
                signed char defaultValue);
  void Exchange(const char* name, unsigned char& value, unsigned char minimum,
                unsigned char maximum, unsigned char defaultValue);
  void Exchange(const char* name, bool& value, bool defaultValue);
  void Exchange(const char* name, char* buffer, size_t bufferSize, const char* defaultValue);

 private:
  std::optional<uint32_t> storedDWord(const char* name) const;
  bool writable() const { return m_key.has_value() && !m_reading; }

  std::optional<os::RegistryKey> m_key;
  bool m_reading;
};
