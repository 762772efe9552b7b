#pragma once

#include <cstdint>

#include "update/zipman/inflater.h"

// A read-only, seekable view of a deflated stream whose decoded size is known.
// It never hands out more than that size, whatever the stream holds, and never
// decodes further than a read or seek needs. Seeking forward decodes up to the
// target; seeking back before the current window starts again from the first
// compressed byte.
class InflateStream {
 public:
  InflateStream(InflateSource& source, uint64_t compressedSize, uint32_t size);

  uint32_t size() const { return m_size; }
  uint64_t tell() const { return m_inflater.beforeWindow() + m_readPosition; }
  // Bytes copied: fewer than count when the data ends or is corrupt.
  uint32_t read(void* buffer, uint32_t count);
  void rewind();
  // Any position from 0 to size() inclusive; false when the data before it
  // cannot be decoded.
  bool seek(int64_t position);
  // The bytes up to and including the next line feed, at most capacity - 1 of
  // them, terminated. False when nothing is left (or capacity is below 2).
  bool readLine(char* buffer, int capacity);

 private:
  // Bytes of the current window that may still be handed out.
  uint32_t available() const;
  bool fillWindow();
  // Copies up to limit bytes, filling the window as needed; with toLineFeed it
  // stops after the first line feed. Returns the bytes copied.
  uint32_t copyOut(uint8_t* out, uint32_t limit, bool toLineFeed);

  Inflater m_inflater;
  uint32_t m_size;
  uint32_t m_readPosition = 0;
};
