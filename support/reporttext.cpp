/*
 * Keeps the length of the text written into the caller's buffer. Every append is cut to room(), so
 * the length never exceeds size - 1 and the terminator always fits.
 */
#include "support/reporttext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vendrak {

ReportText::ReportText(char* buffer, size_t size) : m_buffer(buffer), m_size(size) {
  if (m_size > 0) m_buffer[0] = '\0';
}

void ReportText::append(const char* text) {
  const size_t n = std::min(strlen(text), room());
  memcpy(m_buffer + m_length, text, n);
  m_length += n;
  if (m_size > 0) m_buffer[m_length] = '\0';
}

void ReportText::appendf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vappendf(format, args);
  va_end(args);
}

void ReportText::vappendf(const char* format, va_list args) {
  if (m_size == 0) return;
  // vsnprintf gets room() + 1 bytes, which includes the terminator, and returns the untruncated
  // length. With a size of 8, a length of 3 and an output of "abcdef", it writes "abcd", and the
  // length becomes 7.
  const int wrote = vsnprintf(m_buffer + m_length, room() + 1, format, args);
  if (wrote > 0) m_length += std::min(static_cast<size_t>(wrote), room());
}

void ReportText::commit(size_t written) {
  m_length += std::min(written, room());
  if (m_size > 0) m_buffer[m_length] = '\0';
}

}  // namespace vendrak
