/*
 * Implements the cursor's lookahead and its skipping of white space and comments, and the bounded
 * string stack whose strings sit end to end in one shared buffer.
 */
#include "update/metamap/nyralexer.h"

#include <algorithm>
#include <cstring>

// Checks each character before the one wanted, so a lookahead stops at the terminating zero;
// peek(2) at the last character returns 0.
unsigned char NyraLexer::peek(size_t ahead) const {
  // The text ends at its first zero byte: never look past it.
  for (size_t i = 0; i < ahead; ++i)
    if (m_text[m_position + i] == '\0') return 0;
  return static_cast<unsigned char>(m_text[m_position + ahead]);
}

void NyraLexer::advanceControl(unsigned char c) {
  switch (c) {
    case '\n':
      ++m_line;
      m_column = 1;
      break;
    // Tab stops fall at columns 1, 9, 17 and so on: from column 3 the tab gives 3 + 8 - 2 = 9.
    case '\t': m_column += 8 - (m_column - 1) % 8; break;
    case '\r':
    case '\f': break;
    default: ++m_column;
  }
}

bool NyraLexer::skipSpace() {
  for (;;) {
    const unsigned char c = peek();
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      advance();
    } else if (c == '/' && peek(1) == '/') {
      while (peek() != '\n') {
        if (atEnd()) return false;
        advance();
      }
      advance();
    } else if (c == '/' && peek(1) == '*') {
      advance(2);
      while (!(peek() == '*' && peek(1) == '/')) {
        if (atEnd()) return false;
        advance();
      }
      advance(2);
    } else {
      return true;
    }
  }
}

const char* NyraStringStack::push(std::string_view text) {
  const size_t used = m_starts[m_depth];
  if (m_depth >= std::min(m_capacity, kMaxCapacity)) {
    m_overflow = m_stackOverflow;
    return nullptr;
  }
  // A string needs its length plus a terminator: with 500 bytes used, a 12-character push fails.
  if (text.size() >= kBufferSize - used) {
    m_overflow = m_bufferOverflow;
    return nullptr;
  }
  char* copy = m_buffer + used;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  // m_starts[d] is the buffer offset of the next free byte at depth d, so truncate only has to
  // lower the depth.
  m_starts[++m_depth] = used + text.size() + 1;
  return copy;
}

void NyraStringStack::truncate(size_t depth) {
  if (depth < m_depth) m_depth = depth;
}
