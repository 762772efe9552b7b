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
  char* tail() { return buffer_ + length_; }
  void commit(size_t written);

  const char* text() const { return buffer_; }
  size_t length() const { return length_; }
  // Bytes still free, the terminator's byte not counted.
  size_t room() const { return size_ == 0 ? 0 : size_ - 1 - length_; }

 private:
  char* buffer_;
  size_t size_;
  size_t length_ = 0;
};

}  // namespace vendrak
