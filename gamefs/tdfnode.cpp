/*
 * Answers queries on one parsed section. Children are found by index, or by a case-insensitive
 * name scan in file order. Fields are found by binary search over the key array, which the builder
 * left sorted without regard to case. Each typed getter goes through GetValue and uses its default
 * only when the key is absent. A present value is read as a number from its start by the os text
 * helpers, and out-of-range results saturate rather than wrap.
 */
#include "gamefs/tdffile.h"

#include "platform/os/text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

void TdfNode::GetName(char* buffer, int32_t n) const {
  // A null buffer or a non-positive n copies nothing.
  if (buffer && n > 0) std::strncpy(buffer, m_name, size_t(n));
}

TdfNode* TdfNode::GetChild(int32_t index) const {
  if (index < 0 || index >= m_childCount) return nullptr;
  return m_children[index];
}

// Children stay in file order, so among duplicate names the earliest one is returned.
TdfNode* TdfNode::FindChild(const char* name) const {
  if (!name) return nullptr;
  for (int32_t i = 0; i < m_childCount; ++i)
    if (os::equalNoCase(m_children[i]->m_name, name)) return m_children[i];
  return nullptr;
}

const char* TdfNode::GetKey(int32_t index) const {
  if (index < 0 || index >= m_fieldCount) return nullptr;
  return m_fields[index].key;
}

const TdfNode::Field* TdfNode::findValue(const char* key) const {
  if (!key) return nullptr;
  const Field* end = m_fields + m_fieldCount;
  // lower_bound works only because m_fields is sorted by compareNoCase; it lands on the first
  // field of the run whose keys equal the wanted one without case.
  const Field* at = std::lower_bound(static_cast<const Field*>(m_fields), end, key,
                                     [](const Field& field, const char* wanted) {
                                       return os::compareNoCase(field.key, wanted) < 0;
                                     });
  if (at == end || os::compareNoCase(at->key, key) != 0) return nullptr;
  return at;
}

const char* TdfNode::GetValue(const char* key) const {
  const Field* field = findValue(key);
  return field ? field->value : nullptr;
}

namespace {

// For example, 5000000000 becomes 2147483647 and -5000000000 becomes -2147483648.
int32_t saturate32(int64_t value) {
  return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

int32_t TdfNode::GetInt(const char* key, int32_t defaultValue) const {
  const char* value = GetValue(key);
  return value ? saturate32(os::leadingInt(value)) : defaultValue;
}

double TdfNode::GetDouble(const char* key, double defaultValue) const {
  const char* value = GetValue(key);
  return value ? os::leadingDouble(value) : defaultValue;
}

int32_t TdfNode::GetFixed(const char* key, int32_t defaultValue) const {
  const char* value = GetValue(key);
  if (!value) return defaultValue;
  // A value of 1.5 gives 98304, and -0.75 gives -49152.
  const double fixed = std::trunc(os::leadingDouble(value) * 65536.0);
  // A NaN result reads as 0, because clamping it and converting it to int32_t would not give a
  // defined number.
  if (std::isnan(fixed)) return 0;
  // Values beyond the 16.16 range saturate rather than wrap into nonsense.
  return int32_t(std::clamp(fixed, double(INT32_MIN), double(INT32_MAX)));
}

TdfColor TdfNode::GetColor(const char* key, const TdfColor* defaultColor) const {
  const char* value = GetValue(key);
  if (!value) return defaultColor ? *defaultColor : TdfColor();
  // Each number starts where the previous one stopped; a separator other than
  // white space stops the reading, so the rest reads as 0.
  uint8_t channels[3] = {};
  std::string_view rest(value);
  for (uint8_t& channel : channels) {
    size_t used = 0;
    // Only the low 8 bits are kept: 300 gives 44, and -1 gives 255.
    channel = uint8_t(uint32_t(saturate32(os::leadingInt(rest, false, &used))) & 0xFF);
    rest.remove_prefix(used);
  }
  return TdfColor{channels[0], channels[1], channels[2], 0};
}

int32_t TdfNode::GetString(char* buffer, const char* key, int32_t n,
                           const char* defaultText) const {
  const char* value = GetValue(key);
  // Without room to copy, the return value still says whether the key exists.
  if (!buffer || n <= 0) return value ? 1 : 0;
  if (value) {
    std::strncpy(buffer, value, size_t(n));
    // strncpy leaves no terminator when the value has n characters or more, so the last byte is
    // forced: n = 4 with "hello" gives "hel".
    buffer[n - 1] = '\0';
    return 1;
  }
  if (defaultText) {
    // The default gets at most n - 1 characters plus a terminator, so n = 1 leaves only a NUL.
    std::strncpy(buffer, defaultText, size_t(n - 1));
    buffer[n - 1] = '\0';
  }
  return 0;
}

bool TdfNode::GetBool(const char* key, bool defaultValue) const {
  const char* value = GetValue(key);
  if (!value) return defaultValue;
  const int64_t number = os::leadingInt(value);
  if (number == 0) return false;
  // Values such as 2 or -1 give the default.
  return number == 1 ? true : defaultValue;
}
