#pragma once

#include <cstdint>
#include <string>

// The parsed form of a source or locator address: a scheme kind with its
// default or explicit port, a host and a path, plus the text it came from.
class NyraAddress {
 public:
  enum Kind : int32_t {
    kNone = 0,
    kNyra = 1,
    kPortal = 2,
    kFile = 3,
    kHttp = 4,
    kFtp = 5,
    kFinger = 6,
    kTelnet = 7,
    kGopher = 8,
    kRom = 9,
  };
  static constexpr int kTextCapacity = 260;  // 259 characters and a terminator

  NyraAddress();
  explicit NyraAddress(const char* text);
  NyraAddress(const NyraAddress& other);
  NyraAddress& operator=(const NyraAddress& other);
  virtual ~NyraAddress() = default;

  // Replaces the whole content by the parse of text; 1 when the result is
  // valid, else 0. Never throws.
  int parse(const char* text);
  // A known scheme and a host or a path.
  int isValid() const;

  int32_t kind() const { return m_kind; }
  uint16_t port() const { return m_port; }
  const std::string& host() const { return m_host; }
  const std::string& path() const { return m_path; }
  const char* text() const { return m_text; }
  uint32_t textLength() const { return m_textLength; }

 private:
  void clear();
  void parseParts();

  std::string m_path;
  std::string m_host;
  uint32_t m_textLength = 0;
  uint16_t m_port = 0;
  int32_t m_kind = kNone;
  char m_text[kTextCapacity] = {};
};
