#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The character cursor of the metamap parser: position, line and column, and
// the white space and comments allowed between tokens. Columns count as a
// terminal shows them: a tab moves to the next multiple of 8 plus 1, carriage
// return and form feed take no room.
class NyraLexer {
 public:
  explicit NyraLexer(const char* text) : m_text(text) {}

  unsigned char peek() const { return static_cast<unsigned char>(m_text[m_position]); }
  // The character ahead of the current one; 0 past the end of the text.
  unsigned char peek(size_t ahead) const;
  bool atEnd() const { return peek() == 0; }
  void advance() {
    const unsigned char c = peek();
    if (c == 0) return;
    ++m_position;
    if (c >= 0x20)
      ++m_column;
    else
      advanceControl(c);
  }
  void advance(size_t count) {
    for (size_t i = 0; i < count; ++i) advance();
  }
  // Skips a run the caller has seen to hold no control character, so each
  // character takes one column.
  void advancePrintable(size_t count) {
    m_position += count;
    m_column += int32_t(count);
  }

  // Skips white space and comments. False when the text ends inside a
  // comment (a "//" comment needs its line feed); the cursor is then at the
  // end, where the error belongs.
  bool skipSpace();

  // The run of characters from here that satisfy accept (not consumed).
  template <typename Accept>
  std::string_view run(Accept accept, size_t from = 0) const {
    // The caller has seen the first from characters, so none of them ends
    // the text.
    const char* start = m_text + m_position;
    size_t length = from;
    while (start[length] != '\0' && accept(static_cast<unsigned char>(start[length]))) ++length;
    return std::string_view(start + from, length - from);
  }

  const char* text() const { return m_text; }
  size_t position() const { return m_position; }
  int32_t line() const { return m_line; }
  int32_t column() const { return m_column; }

 private:
  void advanceControl(unsigned char c);

  const char* m_text;
  size_t m_position = 0;
  int32_t m_line = 1;
  int32_t m_column = 1;
};

inline bool isLetter(unsigned char c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
inline bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}
inline bool isWordChar(unsigned char c) {
  return isLetter(c) || isDigit(c) || c == '_';
}
inline bool isHexDigit(unsigned char c) {
  return isDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

// One of the parser's bounded string stacks: a fixed number of strings
// sharing one fixed character buffer, so a parse allocates nothing and a
// hostile text cannot make it grow.
class NyraStringStack {
 public:
  static constexpr size_t kBufferSize = 512;

  NyraStringStack(size_t capacity, const char* bufferOverflow, const char* stackOverflow)
      : m_capacity(capacity), m_bufferOverflow(bufferOverflow), m_stackOverflow(stackOverflow) {}

  // The terminated copy, or null with overflowMessage() telling why.
  const char* push(std::string_view text);
  const char* overflowMessage() const { return m_overflow; }

  size_t depth() const { return m_depth; }
  // Drops the strings above depth.
  void truncate(size_t depth);

 private:
  static constexpr size_t kMaxCapacity = 32;

  size_t m_capacity;
  const char* m_bufferOverflow;
  const char* m_stackOverflow;
  const char* m_overflow = nullptr;
  size_t m_depth = 0;
  size_t m_starts[kMaxCapacity + 1] = {};
  char m_buffer[kBufferSize];
};
