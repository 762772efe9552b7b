#pragma once
// A text built in a caller's fixed buffer, for reports written where the heap may
// be broken. Appends that do not fit are cut; the text is always terminated and
// never runs past the buffer.

#include <cstdarg>
#include <cstddef>

namespace vendrak {

class ReportText {
 public:
  // `size` counts the terminator; a size of 0 takes nothing.
  ReportText(char* buffer, size_t size);

  void append(const char* text);
  void appendf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void vappendf(const char* format, va_list args);

  // For a writer that fills the buffer itself: it may write room() characters
  // and the terminator at tail(), then commit the number it wrote.
  char* tail() { return m_buffer + m_length; }
  void commit(size_t written);

  const char* text() const { return m_buffer; }
  size_t length() const { return m_length; }
  // Bytes still free, the terminator's byte not counted.
  size_t room() const { return m_size == 0 ? 0 : m_size - 1 - m_length; }

 private:
  char* m_buffer;
  size_t m_size;
  size_t m_length = 0;
};

}  // namespace vendrak
