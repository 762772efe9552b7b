#include "update/transfer/nyraaddress.h"

#include "platform/os/text.h"

#include <cstring>
#include <new>
#include <string_view>

namespace {

struct Scheme {
  const char* name;
  int32_t kind;
  uint16_t port;
};

constexpr Scheme kSchemes[] = {
    {"nyra:", NyraAddress::kNyra, 640},    {"portal:", NyraAddress::kPortal, 641},
    {"file:", NyraAddress::kFile, 0},      {"http:", NyraAddress::kHttp, 80},
    {"ftp:", NyraAddress::kFtp, 21},       {"finger:", NyraAddress::kFinger, 79},
    {"telnet:", NyraAddress::kTelnet, 23}, {"gopher:", NyraAddress::kGopher, 70},
    {"ROM:", NyraAddress::kRom, 0},
};

// Splits at slashes. A part that opens with a quote runs to the matching
// quote (slashes included) or, unterminated, to the end of the text; the
// quotes are dropped. An unquoted part ends at a slash or at a quote, which
// then opens the next part.
class PartSplitter {
 public:
  explicit PartSplitter(std::string_view text) : m_text(text) {}

  // The next part, or false when only slashes (or nothing) remain.
  bool next(std::string_view& part) {
    while (m_pos < m_text.size() && m_text[m_pos] == '/') ++m_pos;
    if (m_pos >= m_text.size()) return false;
    const char first = m_text[m_pos];
    if (first == '"' || first == '\'') {
      const size_t start = m_pos + 1;
      const size_t close = m_text.find(first, start);
      if (close == std::string_view::npos) {
        part = m_text.substr(start);
        m_pos = m_text.size();
      } else {
        part = m_text.substr(start, close - start);
        m_pos = close + 1;
      }
      return true;
    }
    const size_t start = m_pos;
    while (m_pos < m_text.size() && m_text[m_pos] != '/' && m_text[m_pos] != '"' &&
           m_text[m_pos] != '\'')
      ++m_pos;
    part = m_text.substr(start, m_pos - start);
    return true;
  }

  // Where the last part ended: the slash or quote after it, or the end.
  size_t end() const { return m_pos; }
  char at(size_t index) const { return index < m_text.size() ? m_text[index] : '\0'; }

 private:
  std::string_view m_text;
  size_t m_pos = 0;
};

// The port as the C runtime's atoi reads it, kept to its low 16 bits. The
// digits accumulate modulo 2^16, so no text can overflow.
uint16_t portNumber(std::string_view digits) {
  size_t i = 0;
  while (i < digits.size() && (digits[i] == ' ' || (digits[i] >= '\t' && digits[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
  uint16_t value = 0;
  for (; i < digits.size() && digits[i] >= '0' && digits[i] <= '9'; ++i)
    value = uint16_t(value * 10u + unsigned(digits[i] - '0'));
  return negative ? uint16_t(0u - value) : value;
}

}  // namespace

NyraAddress::NyraAddress() = default;

NyraAddress::NyraAddress(const char* text) {
  parse(text);
}

NyraAddress::NyraAddress(const NyraAddress& other) {
  parse(other.m_text);
}

NyraAddress& NyraAddress::operator=(const NyraAddress& other) {
  if (this != &other) {
    char copy[kTextCapacity];
    std::memcpy(copy, other.m_text, sizeof copy);
    parse(copy);
  }
  return *this;
}

void NyraAddress::clear() {
  m_path.clear();
  m_host.clear();
  m_textLength = 0;
  m_port = 0;
  m_kind = kNone;
  m_text[0] = '\0';
}

int NyraAddress::parse(const char* text) {
  clear();
  if (text) {
    const size_t length = strnlen(text, kTextCapacity - 1);
    std::memcpy(m_text, text, length);
    m_text[length] = '\0';
    m_textLength = uint32_t(length);
  }
  try {
    parseParts();
  } catch (const std::bad_alloc&) {
    clear();
  }
  return isValid();
}

void NyraAddress::parseParts() {
  const std::string_view text(m_text, m_textLength);
  PartSplitter parts(text);
  std::string_view part;
  if (!parts.next(part)) return;
  if (part.substr(0, 4) == "uri:") part.remove_prefix(4);
  for (const Scheme& scheme : kSchemes) {
    if (os::equalNoCase(part, scheme.name)) {
      m_kind = scheme.kind;
      m_port = scheme.port;
      break;
    }
  }
  const size_t schemeEnd = parts.end();
  if (parts.at(schemeEnd) != '/' || parts.at(schemeEnd + 1) != '/') return;
  if (!parts.next(part)) return;
  if (m_kind == kFile || m_kind == kRom) {
    m_path.assign(part);
    return;
  }
  const size_t colon = part.find(':');
  if (colon != std::string_view::npos) {
    m_port = portNumber(part.substr(colon + 1));
    m_host.assign(part.substr(0, colon));
  } else {
    m_host.assign(part);
  }
  const size_t hostEnd = parts.end();
  if (parts.at(hostEnd) == '/' && hostEnd + 1 < text.size()) m_path.assign(text.substr(hostEnd));
}

int NyraAddress::isValid() const {
  return m_kind != kNone && (!m_path.empty() || !m_host.empty()) ? 1 : 0;
}
