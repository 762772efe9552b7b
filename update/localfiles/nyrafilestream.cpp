/*
 * Exposes an os::File through the NyraStream interface. Each call first checks that the handle is
 * open and that its arguments are sound, then forwards to the file and turns any failure into the
 * library's error number. A stream opens once, either by name or below a confined folder, and
 * opening it again while open fails with kAccess, so close() must come first.
 */
#include "update/localfiles/nyrafilestream.h"

#include <cerrno>

#include "update/nyraerrors.h"

namespace {

// The platform layer may fail before the kernel is asked (a name it cannot
// map); such a path is as good as missing.
int failedOpenError() {
  // errno is cleared just before each open, so zero here means the failure set no system reason;
  // that case is reported as kNoEntry.
  return errno != 0 ? nyraErrorFromSystem(errno) : NyraError::kNoEntry;
}

os::OpenMode osMode(NyraStream::OpenMode mode) {
  // Every mode other than kReadExisting, kReadWriteCreate included, maps to CreateAlways.
  return mode == NyraStream::kReadExisting ? os::OpenMode::Read : os::OpenMode::CreateAlways;
}

}  // namespace

bool NyraFileStream::open(const char* name, OpenMode mode) {
  if (m_file.isOpen()) {
    setNyraErrorNumber(NyraError::kAccess);
    return false;
  }
  // A null name falls back to the stream's own path(); with neither, the open fails with kInvalid.
  if (!name) name = path();
  if (!name) {
    setNyraErrorNumber(NyraError::kInvalid);
    return false;
  }
  // Cleared so that failedOpenError can tell a refusal that set no errno from one the system gave
  // a reason for.
  errno = 0;
  if (!m_file.open(name, osMode(mode))) {
    setNyraErrorNumber(failedOpenError());
    return false;
  }
  return true;
}

bool NyraFileStream::openBelow(os::ConfinedFolder& folder, std::string_view path, OpenMode mode) {
  if (m_file.isOpen()) {
    setNyraErrorNumber(NyraError::kAccess);
    return false;
  }
  errno = 0;
  if (!folder.openFile(path, osMode(mode), m_file)) {
    setNyraErrorNumber(failedOpenError());
    return false;
  }
  return true;
}

int NyraFileStream::close() {
  if (!m_file.isOpen()) {
    setNyraErrorNumber(NyraError::kBadHandle);
    return -1;
  }
  if (!m_file.close()) {
    setNyraErrorNumber(nyraErrorFromSystem(errno));
    return -1;
  }
  return 0;
}

int64_t NyraFileStream::size() {
  if (!m_file.isOpen()) {
    setNyraErrorNumber(NyraError::kAccess);
    // An empty file and a failure both return 0; only the error number set here tells them apart.
    return 0;
  }
  const int64_t size = m_file.size();
  if (size < 0) {
    setNyraErrorFromSystem();
    return 0;
  }
  return size;
}

int NyraFileStream::read(void* buffer, int count) {
  if (!m_file.isOpen()) {
    setNyraErrorNumber(NyraError::kBadHandle);
    return -1;
  }
  // A zero count may come with a null buffer, and a negative count never reaches the size_t cast,
  // where it would turn into a huge size.
  if (count < 0 || (count > 0 && !buffer)) {
    setNyraErrorNumber(NyraError::kInvalid);
    return -1;
  }
  const int64_t done = m_file.read(buffer, size_t(count));
  if (done < 0) {
    setNyraErrorFromSystem();
    return -1;
  }
  return int(done);
}

int NyraFileStream::write(const void* buffer, int count) {
  if (!m_file.isOpen()) {
    setNyraErrorNumber(NyraError::kBadHandle);
    return -1;
  }
  if (count < 0 || (count > 0 && !buffer)) {
    setNyraErrorNumber(NyraError::kInvalid);
    return -1;
  }
  if (!m_file.write(buffer, size_t(count))) {
    setNyraErrorFromSystem();
    return -1;
  }
  // The file's write reports success only as a bool, so the count asked for is returned.
  return count;
}

int64_t NyraFileStream::seek(int64_t offset, int origin) {
  if (!m_file.isOpen()) {
    setNyraErrorNumber(NyraError::kBadHandle);
    return -1;
  }
  os::SeekFrom from;
  switch (origin) {
    case kFromStart: from = os::SeekFrom::Begin; break;
    case kFromCurrent: from = os::SeekFrom::Current; break;
    case kFromEnd: from = os::SeekFrom::End; break;
    default: setNyraErrorNumber(NyraError::kInvalid); return -1;
  }
  const int64_t position = m_file.seek(offset, from);
  // A failed seek hands the negative position back unchanged, with the error number set.
  if (position < 0) setNyraErrorFromSystem();
  return position;
}
