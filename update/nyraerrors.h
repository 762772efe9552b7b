#pragma once

#include <string>

// Error numbers of the update library. They keep the values of the Windows C
// runtime that hosts compare against (errno after an export returns), so the
// ones that differ on Linux (38, 41, 42) are not taken from <cerrno>.

namespace NyraError {
inline constexpr int kNone = 0;
inline constexpr int kNoEntry = 2;    // file or path not found
inline constexpr int kBadHandle = 9;  // stream not open
inline constexpr int kNoMemory = 12;
inline constexpr int kAccess = 13;  // permission, sharing, already open
inline constexpr int kBusy = 16;    // another update holds the local root
inline constexpr int kExists = 17;
inline constexpr int kIsFolder = 21;
inline constexpr int kInvalid = 22;       // refused argument or name
inline constexpr int kOutOfRange = 34;    // a value outside what is supported
inline constexpr int kNameTooLong = 38;   // a path or name past the system's limits
inline constexpr int kNotSupported = 40;  // an operation this build cannot carry out
inline constexpr int kFolderNotEmpty = 41;
inline constexpr int kIllegalSequence = 42;  // short read of an entry
}  // namespace NyraError

// The library's own error number, one per thread. Exports copy it to errno
// when they return.
int nyraErrorNumber();
void setNyraErrorNumber(int number);

// Converts an errno of this system to the library's numbering: the values
// below 35 are shared; ENAMETOOLONG, ENOTEMPTY, EILSEQ and ENOSYS are
// translated.
int nyraErrorFromSystem(int systemErrno);

// The errno of this system for a library number (for its message text).
int nyraErrorToSystem(int number);

// The system's text for a library error number, for a report to the host.
std::string nyraErrorText(int number);

// Sets the library's error number from the current errno and returns it.
int setNyraErrorFromSystem();
