/*
 * Reads a stored entry straight from the archive data through its own cursor m_position, which
 * read, seek and readLine keep between 0 and uncompressedSize.
 */
#include "update/zipman/zipstoredentry.h"

#include <algorithm>
#include <cstring>

int ZipStoredEntry::read(void* buffer, int count) {
  if (count <= 0 || m_position >= info().uncompressedSize) return 0;
  // Clamped to what is left: asking for 10 bytes at position 95 of 100 reads 5.
  const uint32_t want =
      std::min<uint32_t>(static_cast<uint32_t>(count), info().uncompressedSize - m_position);
  const uint32_t got = readData(m_position, buffer, want);
  // Advances by what readData actually delivered, which may be less than want.
  m_position += got;
  return static_cast<int>(got);
}

bool ZipStoredEntry::seek(int position) {
  // The end itself is a valid place to be: an empty entry can be rewound.
  if (position < 0 || static_cast<uint32_t>(position) > info().uncompressedSize) return false;
  m_position = static_cast<uint32_t>(position);
  return true;
}

bool ZipStoredEntry::readLine(char* buffer, int capacity) {
  if (buffer == nullptr || capacity < 2) return false;
  const uint32_t start = m_position;
  const int got = read(buffer, capacity - 1);
  if (got <= 0) {
    buffer[0] = '\0';
    return false;
  }
  uint32_t length = static_cast<uint32_t>(got);
  if (const void* feed = std::memchr(buffer, '\n', length))
    length = static_cast<uint32_t>(static_cast<const char*>(feed) - buffer) + 1;
  buffer[length] = '\0';
  // Moves back to just past the line feed, so the next read starts at the following line.
  m_position = start + length;
  return true;
}
