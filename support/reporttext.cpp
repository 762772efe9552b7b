#include "support/reporttext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vendrak {

ReportText::ReportText(char* buffer, size_t size) : buffer_(buffer), size_(size) {
  if (size_ > 0) buffer_[0] = '\0';
}

void ReportText::append(const char* text) {
  const size_t n = std::min(strlen(text), room());
  memcpy(buffer_ + length_, text, n);
  length_ += n;
  if (size_ > 0) buffer_[length_] = '\0';
}

void ReportText::appendf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vappendf(format, args);
  va_end(args);
}

void ReportText::vappendf(const char* format, va_list args) {
  if (size_ == 0) return;
  const int wrote = vsnprintf(buffer_ + length_, room() + 1, format, args);
  if (wrote > 0) length_ += std::min(static_cast<size_t>(wrote), room());
}

void ReportText::commit(size_t written) {
  length_ += std::min(written, room());
  if (size_ > 0) buffer_[length_] = '\0';
}

}  // namespace vendrak
