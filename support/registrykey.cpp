/*
 * Wraps one settings key opened for reading or writing, with every value passing through a range
 * check or a fallback. Reads take the stored DWORD or string and fall back to the default when the
 * key, the name or the value is missing. Writes go through only when the key is open for writing.
 * The Exchange overloads pick the read or the write by the mode fixed at construction. Narrow
 * integer types go through exchangeNarrow, which reads them as a clamped 32-bit value and writes
 * them widened to one.
 */
#include "support/registrykey.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr const char* kMakerKey = "Software\\Vendrak Entertainment\\";
// Key paths keep to what a 1000-byte buffer holds, as the stored settings were
// named; a longer one is refused rather than cut, which would name another key.
constexpr size_t kMaxKeyPath = 999;

// Copies at most bufferSize - 1 bytes, so a buffer of 4 given "hello" holds "hel". A null text
// leaves an empty string.
void copyCut(char* buffer, size_t bufferSize, const char* text) {
  if (bufferSize == 0) return;
  const size_t length = text == nullptr ? 0 : std::min(std::strlen(text), bufferSize - 1);
  if (length > 0) std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

// The clamp bounds and the default are Narrow values, so the clamped 32-bit result always fits
// back into Narrow unchanged.
template <typename Narrow>
void exchangeNarrow(CVendrakRegistryKey& key, const char* name, Narrow& value, Narrow minimum,
                    Narrow maximum, Narrow defaultValue) {
  if (key.IsReading()) {
    value = static_cast<Narrow>(key.ReadLong(name, minimum, maximum, defaultValue));
  } else {
    key.WriteLong(name, value);
  }
}

}  // namespace

// A null name or a path over kMaxKeyPath leaves m_key empty, so reads yield defaults and writes do
// nothing. The path is kMakerKey, then the group and a backslash, then the name.
CVendrakRegistryKey::CVendrakRegistryKey(bool reading, const char* name, const char* group)
    : m_reading(reading) {
  if (name == nullptr) return;
  std::string path = kMakerKey;
  if (group != nullptr) path.append(group).append("\\");
  path.append(name);
  if (path.size() > kMaxKeyPath) return;
  m_key = reading ? os::RegistryKey::open(path) : os::RegistryKey::create(path);
}

// After Close, reads fall back to defaults and writes are dropped, just as for a key that never
// opened.
void CVendrakRegistryKey::Close() {
  m_key.reset();
}

std::optional<uint32_t> CVendrakRegistryKey::storedDWord(const char* name) const {
  if (!m_key || name == nullptr) return std::nullopt;
  return m_key->dword(name);
}

bool CVendrakRegistryKey::ReadString(const char* name, char* buffer, size_t bufferSize,
                                     const char* defaultValue) {
  if (buffer == nullptr || bufferSize == 0) return false;
  if (m_key && name != nullptr) {
    const std::optional<std::string> text = m_key->string(name);
    // A text that leaves no room for its terminator does not fit.
    if (text && text->size() < bufferSize) {
      std::memcpy(buffer, text->c_str(), text->size() + 1);
      return true;
    }
  }
  copyCut(buffer, bufferSize, defaultValue);
  return false;
}

void CVendrakRegistryKey::WriteString(const char* name, const char* text) {
  if (writable() && name != nullptr && text != nullptr) m_key->setString(name, text, true);
}

int32_t CVendrakRegistryKey::ReadLong(const char* name, int32_t minimum, int32_t maximum,
                                      int32_t defaultValue) {
  const std::optional<uint32_t> stored = storedDWord(name);
  if (!stored) return defaultValue;
  // The DWORD's bits are read as signed, so a stored 0xFFFFFFFF becomes -1.
  int32_t value = static_cast<int32_t>(*stored);
  // Raising first and lowering second means that when minimum exceeds maximum, maximum wins: with
  // bounds 5 and 3, a stored 4 becomes 5, then 3.
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  return value;
}

uint32_t CVendrakRegistryKey::ReadULong(const char* name, uint32_t minimum, uint32_t maximum,
                                        uint32_t defaultValue) {
  const std::optional<uint32_t> stored = storedDWord(name);
  if (!stored) return defaultValue;
  uint32_t value = *stored;
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  return value;
}

void CVendrakRegistryKey::WriteLong(const char* name, int32_t value) {
  // Negative values keep their two's-complement bits, so -1 is stored as 0xFFFFFFFF and ReadLong
  // returns it as -1.
  WriteULong(name, static_cast<uint32_t>(value));
}

void CVendrakRegistryKey::WriteULong(const char* name, uint32_t value) {
  if (writable() && name != nullptr) m_key->setDWord(name, value);
}

bool CVendrakRegistryKey::ReadBool(const char* name, bool defaultValue) {
  // Any stored value clamps to 0 or 1: a stored 7 reads as true, while 0xFFFFFFFF is -1 as signed,
  // is raised to 0 and reads as false.
  return ReadLong(name, 0, 1, defaultValue ? 1 : 0) != 0;
}

void CVendrakRegistryKey::WriteBool(const char* name, bool value) {
  WriteLong(name, value ? 1 : 0);
}

void CVendrakRegistryKey::Exchange(const char* name, uint32_t& value, uint32_t minimum,
                                   uint32_t maximum, uint32_t defaultValue) {
  if (m_reading) {
    // The unsigned read avoids the signed reinterpretation, so values above 0x7FFFFFFF keep their
    // full range.
    value = ReadULong(name, minimum, maximum, defaultValue);
  } else {
    WriteULong(name, value);
  }
}

void CVendrakRegistryKey::Exchange(const char* name, int32_t& value, int32_t minimum,
                                   int32_t maximum, int32_t defaultValue) {
  exchangeNarrow(*this, name, value, minimum, maximum, defaultValue);
}

void CVendrakRegistryKey::Exchange(const char* name, int16_t& value, int16_t minimum,
                                   int16_t maximum, int16_t defaultValue) {
  exchangeNarrow(*this, name, value, minimum, maximum, defaultValue);
}

void CVendrakRegistryKey::Exchange(const char* name, uint16_t& value, uint16_t minimum,
                                   uint16_t maximum, uint16_t defaultValue) {
  exchangeNarrow(*this, name, value, minimum, maximum, defaultValue);
}

void CVendrakRegistryKey::Exchange(const char* name, char& value, char minimum, char maximum,
                                   char defaultValue) {
  // A plain char is stored as a signed 8-bit value, whatever the compiler's char
  // signedness, so stored negative values read back the same.
  signed char narrow = static_cast<signed char>(value);
  exchangeNarrow<signed char>(*this, name, narrow, static_cast<signed char>(minimum),
                              static_cast<signed char>(maximum),
                              static_cast<signed char>(defaultValue));
  value = static_cast<char>(narrow);
}

void CVendrakRegistryKey::Exchange(const char* name, signed char& value, signed char minimum,
                                   signed char maximum, signed char defaultValue) {
  exchangeNarrow(*this, name, value, minimum, maximum, defaultValue);
}

void CVendrakRegistryKey::Exchange(const char* name, unsigned char& value, unsigned char minimum,
                                   unsigned char maximum, unsigned char defaultValue) {
  exchangeNarrow(*this, name, value, minimum, maximum, defaultValue);
}

void CVendrakRegistryKey::Exchange(const char* name, bool& value, bool defaultValue) {
  if (m_reading) {
    value = ReadBool(name, defaultValue);
  } else {
    WriteBool(name, value);
  }
}

void CVendrakRegistryKey::Exchange(const char* name, char* buffer, size_t bufferSize,
                                   const char* defaultValue) {
  if (m_reading) {
    ReadString(name, buffer, bufferSize, defaultValue);
  } else {
    // In writing mode the buffer is the text, so a null buffer writes nothing.
    WriteString(name, buffer);
  }
}
