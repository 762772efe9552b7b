/*
 * Keeps the library's error number per thread and translates between it and this system's errno.
 * Only four numbers differ, and every other value passes through unchanged in both directions; for
 * example, 2 stays 2.
 */
#include "update/nyraerrors.h"

#include <cerrno>
#include <cstring>

namespace {
thread_local int t_errorNumber = 0;
}

int nyraErrorNumber() {
  return t_errorNumber;
}

void setNyraErrorNumber(int number) {
  t_errorNumber = number;
}

int nyraErrorFromSystem(int systemErrno) {
  switch (systemErrno) {
    case ENAMETOOLONG: return NyraError::kNameTooLong;
    case ENOTEMPTY: return NyraError::kFolderNotEmpty;
    case EILSEQ: return NyraError::kIllegalSequence;
    case ENOSYS: return NyraError::kNotSupported;
    default: return systemErrno;
  }
}

int nyraErrorToSystem(int number) {
  switch (number) {
    case NyraError::kNameTooLong: return ENAMETOOLONG;
    case NyraError::kFolderNotEmpty: return ENOTEMPTY;
    case NyraError::kIllegalSequence: return EILSEQ;
    case NyraError::kNotSupported: return ENOSYS;
    default: return number;
  }
}

std::string nyraErrorText(int number) {
  char text[256];
  // The GNU form of strerror_r returns the text, possibly its own static string instead of text;
  // it is copied into the result before text goes out of scope.
  return strerror_r(nyraErrorToSystem(number), text, sizeof text);
}

int setNyraErrorFromSystem() {
  t_errorNumber = nyraErrorFromSystem(errno);
  return t_errorNumber;
}
