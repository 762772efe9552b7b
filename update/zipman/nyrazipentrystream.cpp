/*
 * Adapts the file manager's entry readers to the NyraStream interface: open asks the manager for a
 * reader by path, and read, seek and size forward to it while one is held. Without an open reader,
 * close, read and seek set kBadHandle and return -1, while size gives 0. close drops the reader,
 * so the same stream can open another entry.
 */
#include "update/zipman/nyrazipentrystream.h"

#include <climits>

#include "update/nyraerrors.h"

int NyraZipEntryStream::close() {
  if (!m_reader) {
    setNyraErrorNumber(NyraError::kBadHandle);
    return -1;
  }
  m_reader.reset();
  return 0;
}

int64_t NyraZipEntryStream::size() {
  return m_reader ? m_reader->size() : 0;
}

bool NyraZipEntryStream::open(const char* path, OpenMode) {
  // A second open while an entry is held is refused instead of replacing the reader.
  if (m_reader) {
    setNyraErrorNumber(NyraError::kAccess);
    return false;
  }
  if (path == nullptr) {
    setNyraErrorNumber(NyraError::kInvalid);
    return false;
  }
  // Cleared first so that a failure which the manager left undescribed can be told apart and
  // reported as kNoEntry.
  setNyraErrorNumber(NyraError::kNone);
  m_reader = m_manager.open(path, true);
  if (!m_reader) {
    if (nyraErrorNumber() == NyraError::kNone) setNyraErrorNumber(NyraError::kNoEntry);
    return false;
  }
  return true;
}

int NyraZipEntryStream::read(void* buffer, int count) {
  if (!m_reader) {
    setNyraErrorNumber(NyraError::kBadHandle);
    return -1;
  }
  return m_reader->read(buffer, count);
}

int64_t NyraZipEntryStream::seek(int64_t offset, int origin) {
  if (!m_reader) {
    setNyraErrorNumber(NyraError::kBadHandle);
    return -1;
  }
  int64_t target;
  if (origin == kFromStart)
    target = offset;
  else if (origin == kFromCurrent)
    target = m_reader->tell() + offset;
  else
    target = -1;
  // A refused seek is reported as one, not as the unchanged position.
  if (target < 0 || target > INT_MAX || !m_reader->seek(static_cast<int>(target))) {
    setNyraErrorNumber(NyraError::kInvalid);
    return -1;
  }
  return m_reader->tell();
}

// Nothing is ever written: the count written is always 0.
int NyraZipEntryStream::write(const void*, int) {
  return 0;
}
