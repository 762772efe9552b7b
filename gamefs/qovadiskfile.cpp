/*
 * Wraps an os::File in the QovaFile interface, turning 64-bit positions and sizes into 32-bit
 * results where anything out of range becomes -1. Every call on a file that is not open fails,
 * except GetLength, which gives 0.
 */
#include "gamefs/qovadiskfile.h"

#include <climits>

namespace {

int32_t narrow(int64_t value) {
  return (value < 0 || value > INT32_MAX) ? -1 : int32_t(value);
}

}  // namespace

QovaDiskFile::QovaDiskFile(const char* name, os::File&& file)
    : QovaFile(name), m_file(std::move(file)) {}

int32_t QovaDiskFile::Seek(int32_t position) {
  if (!m_file.isOpen()) return -1;
  if (position == -1) return narrow(m_file.seek(0, os::SeekFrom::End));
  if (position < 0) return -1;
  return narrow(m_file.seek(position, os::SeekFrom::Begin));
}

int32_t QovaDiskFile::Tell() {
  return m_file.isOpen() ? narrow(m_file.tell()) : -1;
}

int32_t QovaDiskFile::GetLength() {
  if (!m_file.isOpen()) return 0;
  return narrow(m_file.size());
}

int32_t QovaDiskFile::Read(void* buffer, int32_t count) {
  if (!m_file.isOpen() || count < 0) return -1;
  // Keep reading until the count or the end, as a stream read does.
  int64_t total = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (total < count) {
    const int64_t got = m_file.read(bytes + total, size_t(count - total));
    // An error after some bytes have arrived reports those bytes. Only an error before any byte is
    // read gives -1.
    if (got < 0) return total > 0 ? int32_t(total) : -1;
    if (got == 0) break;
    total += got;
  }
  return int32_t(total);
}

int32_t QovaDiskFile::Write(const void* buffer, int32_t count) {
  if (!m_file.isOpen() || count < 0) return -1;
  return m_file.write(buffer, size_t(count)) ? count : -1;
}
