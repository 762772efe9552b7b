/*
 * Builds a key path under the application's path, then serves reads and writes through the
 * optional platform key it holds. While no key is held, reads return their defaults and writes
 * return false. Close drops the key, and the object then behaves as if it were never opened.
 */
#include "renderer/zephregkey.h"

#include <algorithm>
#include <cstring>

std::string ZephRegKey::ApplicationPath(const char* application) {
  return std::string("Software\\Vendrak Entertainment\\") + application;
}

bool ZephRegKey::Open(bool forReading, const char* application, const char* subkey) {
  std::string path = ApplicationPath(application);
  if (subkey != nullptr) path += std::string("\\") + subkey;
  // Reading opens only an existing key, so a missing path leaves m_key empty; writing creates the
  // path.
  m_key = forReading ? os::RegistryKey::open(path) : os::RegistryKey::create(path);
  return m_key.has_value();
}

int ZephRegKey::ReadDword(const char* name, int defaultValue) const {
  if (!m_key) return defaultValue;
  const std::optional<uint32_t> value = m_key->dword(name);
  // The stored 32-bit value is cast to int, so values above INT_MAX come back negative.
  return value ? static_cast<int>(*value) : defaultValue;
}

bool ZephRegKey::WriteDword(const char* name, int value) {
  return m_key && m_key->setDWord(name, static_cast<uint32_t>(value));
}

void ZephRegKey::ReadString(const char* name, char* buffer, int size,
                            const char* defaultText) const {
  if (size <= 0) return;
  const std::optional<os::RegistryValue> value =
      m_key ? m_key->value(name) : std::optional<os::RegistryValue>();
  if (value) {
    // The stored bytes are copied raw, up to size, with no zero added. LoadOptions therefore
    // passes 255 for a zero-filled 256-byte buffer.
    const size_t count = std::min(value->data.size(), static_cast<size_t>(size));
    if (count > 0) std::memcpy(buffer, value->data.data(), count);
    return;
  }
  const char* text = defaultText != nullptr ? defaultText : "";
  // The default is cut to size - 1 bytes so the terminating zero fits. Size 4 with the default
  // "abcdef" gives "abc".
  const size_t count = std::min(std::strlen(text), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text, count);
  buffer[count] = '\0';
}

bool ZephRegKey::WriteString(const char* name, const char* text, int length) {
  return m_key && length >= 0 &&
         m_key->setString(name, std::string_view(text, static_cast<size_t>(length)), false);
}

void ZephRegKey::Close() {
  m_key.reset();
}
