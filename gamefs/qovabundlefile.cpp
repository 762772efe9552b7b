/*
 * Serves one archive entry as a stream that counts as an open entry of its bundle from
 * construction to destruction, so the bundle outlives it; the content is fetched through the
 * bundle on the first read that copies bytes.
 */
#include "gamefs/qovabundlefile.h"

#include "gamefs/qovabundle.h"
#include "gamefs/recursivelock.h"

#include <cstring>

QovaBundleFile::QovaBundleFile(QovaBundle& owner, const QovaEntry& entry, const char* name)
    : QovaFile(name), m_owner(owner), m_entry(entry) {
  m_owner.entryOpened();
}

QovaBundleFile::~QovaBundleFile() {
  // entryClosed may free a retired bundle when this was its last open entry, so it runs under the
  // same lock that Retire is called under.
  RecursiveLockHolder hold(theFileSystemLock);
  m_owner.entryClosed();
}

QovaBundle* QovaBundleFile::GetBundle() {
  return &m_owner;
}

int32_t QovaBundleFile::GetLength() {
  return int32_t(m_entry.size);
}

int32_t QovaBundleFile::Seek(int32_t position) {
  const int32_t size = GetLength();
  m_position = (position < 0 || position > size) ? size : position;
  return 0;
}

bool QovaBundleFile::loadContent() {
  m_content = m_owner.readContent(m_entry);
  return bool(m_content);
}

int32_t QovaBundleFile::Read(void* buffer, int32_t count) {
  RecursiveLockHolder hold(theFileSystemLock);
  // The 32-bit interface cannot serve entries of 2 GB or more.
  if (count < 0 || m_entry.size > uint32_t(INT32_MAX)) return -1;
  const int32_t available = GetLength() - m_position;
  const int32_t copied = count < available ? count : available;
  if (copied <= 0) return 0;
  // A zero-byte read or a read at the end returns before this, so it never loads the entry.
  if (!m_content && !loadContent()) return -1;
  std::memcpy(buffer, m_content.get() + m_position, size_t(copied));
  m_position += copied;
  return copied;
}
