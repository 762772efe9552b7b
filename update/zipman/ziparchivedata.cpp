/*
 * Reads archive bytes with positioned pread calls and keeps the count of live entry readers: each
 * ZipArchiveEntry increments the shared counter when built and decrements it when destroyed.
 */
#include "update/zipman/ziparchivedata.h"

#include <unistd.h>
#include <cerrno>

#include "update/zipman/dostime.h"

uint32_t ZipArchiveData::read(uint64_t offset, void* buffer, uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(m_file.fd(), static_cast<char*>(buffer) + done, count - done,
                              static_cast<off_t>(offset + done));
    // An interrupted read is retried; an error or the end of the file stops the loop with the
    // bytes read so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

ZipArchiveEntry::ZipArchiveEntry(std::shared_ptr<ZipArchiveData> archive, const ZipEntryInfo& info)
    : m_archive(std::move(archive)), m_info(info) {
  ++m_archive->m_openReaders;
}

ZipArchiveEntry::~ZipArchiveEntry() {
  --m_archive->m_openReaders;
}

int64_t ZipArchiveEntry::time() {
  return dosTimeToSeconds(m_info.dosDate, m_info.dosTime);
}
