#pragma once
// Crash reports. The first fault of a process that reaches a report filter
// appends one plain-text report to "ErrorLog.txt" beside the program (or, when
// that folder is not writable, in ${XDG_STATE_HOME:-$HOME/.local/state}/vendrak/):
// what crashed and where, the machine and the build, the exception record, the
// registers, the code bytes, the call stack and a stack dump, memory around the
// registers and the loaded modules. The report uses no heap and survives faults
// in its own code.
//
// A guard around a message loop reports like this:
//   os::runGuarded(body, arg, [](os::ExceptionPointers* p, void*) {
//     return Vendrak_ReportException(p, "Main Thread"); }, nullptr);

#include <cstddef>
#include <cstdint>

#include "platform/os/faults.h"

// Writes the report (at most one per process) and returns 0, so the search for a
// handler goes on. A thread that faults while another writes the report waits
// for it to finish.
int Vendrak_ReportException(os::ExceptionPointers* pointers, const char* where);

// Writes a report with the registers and stack at the call, shows the text (when
// given) in a message box captioned "Vendrak" and ends the program.
[[noreturn]] void Vendrak_FatalError(const char* text);

// The system description ("Time: ..." to "Stack goes from ..."), cut to size - 1
// characters and terminated. Returns the buffer.
char* Vendrak_DescribeSystem(char* buffer, size_t size);

// "an Access Violation" and the like; "Unknown exception type" for other codes.
const char* Vendrak_ExceptionName(uint32_t code);

// Append to an open file descriptor.
void Vendrak_WriteModuleList(int fd);
void Vendrak_WriteRegisterMemory(int fd, const os::ThreadContext* context);
void Vendrak_DumpMemory(int fd, const char* label, uint64_t address, size_t size);
// Opens the report file, appends one memory dump and closes it again.
void Vendrak_DumpExtraMemory(int reserved, const char* label, uint64_t address, size_t size);

// The number of asserts raised so far, counted by the assert code and named in
// the report.
void Vendrak_CountAssert();
int32_t Vendrak_GetAssertCount();

namespace vendrak {

// Reads what a report needs but a fault handler must not look up (user name,
// time zone, processor count, memory size). Start-up calls it; without it the
// first description outside a fault handler does.
void captureSystemFacts();

struct SystemFacts {
  char userName[301] = "unknown user";
  long utcOffsetSeconds = 0;  // local time minus UTC
  int processorCount = 1;
  int processorType = 8664;  // x86-64
  uint64_t physicalMemory = 0;
};

// The description for given facts and moments (for tests: fixed values).
struct SystemMoment {
  int64_t now = 0;  // seconds since 1970, UTC
  uint64_t stackPointer = 0;
  uint64_t stackBase = 0;
};
size_t describeSystem(char* buffer, size_t size, const SystemFacts& facts,
                      const SystemMoment& moment);

// The folder file names are written relative to: "beside the program" and the
// fallback folder, each ending in '/'; empty when unknown.
bool reportFolders(char* programFolder, size_t programSize, char* stateFolder, size_t stateSize);

// Opens a report file of that name for appending: beside the program, else in
// the fallback folder (made when missing). Never follows a symbolic link; new
// files are the user's own (0600). Every write reaches the disk before it
// returns unless the caller syncs the file itself. -1 when neither opens.
int openReportFile(const char* fileName, bool syncEveryWrite = true);

}  // namespace vendrak
