/*
 * Writes the single crash report of a process to "ErrorLog.txt". Vendrak_ReportException lets only
 * the first caller through a 0, 1, 2 state; writeReport then captures the faulting stack, opens
 * the file (program folder first, then a state folder) and writes the opening line, the system
 * description, exception record, registers, code bytes, stack dump and float state, then memory
 * around seven registers and the module list. Each step runs under os::runGuarded, so a fault
 * inside the report ends that step and leaves a marker line. Large buffers are file-level statics,
 * and system facts are read outside fault handlers and published through an atomic state.
 */
#include "support/crashreport.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/os/messagebox.h"
#include "platform/os/symbols.h"
#include "support/callstack.h"
#include "support/civiltime.h"
#include "support/debugoutput.h"
#include "support/reporttext.h"
#include "support/vendrakfile.h"

namespace {

constexpr char kReportFileName[] = "ErrorLog.txt";
constexpr const char* kLibraryDateStamp = "Library date stamp: Feb 16 1999 11:27:28";
constexpr int kLibraryVersion = 1000;
constexpr int kStackFrames = 30;
constexpr int kStackWords = 4096;
constexpr size_t kStackTextSize = 84520;
constexpr size_t kReportTextSize = 52056;
// appendStackAndState cuts the stack text so that at least this much room is left for the
// debug-register and float-state lines that follow it.
constexpr size_t kReportTextKeptFree = 1000;
constexpr size_t kRegisterDumpSize = 1024;
constexpr size_t kDescriptionSize = 2000;
// Waited in 10 ms sleeps, so at most 12000 of them.
constexpr int kWaitForOtherReportMs = 120000;
constexpr size_t kPathSize = PATH_MAX;

// Report state: 0 none yet, 1 being written, 2 written.
std::atomic<int> g_reportState{0};
// Kernel thread id of the thread writing the report, so a second fault on that same thread does
// not wait on itself.
std::atomic<long> g_reportThread{0};
// Bumped by Vendrak_CountAssert and printed at the top of the report body when it is not zero.
std::atomic<int32_t> g_assertCount{0};
// Facts state: 0 not read, 1 being read, 2 ready. Until they are ready, readers
// get the defaults rather than a half-written copy.
std::atomic<int> g_factsState{0};
// Written only by captureSystemFacts, which sets the state to 2 after the copy is complete.
vendrak::SystemFacts g_facts;
const vendrak::SystemFacts kDefaultFacts{};

const vendrak::SystemFacts& systemFacts() {
  return g_factsState.load() == 2 ? g_facts : kDefaultFacts;
}

// The one report of the process owns these; nothing else touches them, so they
// need not be on a stack that may be small or overflowing.
uint64_t s_frames[kStackFrames];
uint64_t s_anchors[kStackFrames];
uint64_t s_stackWords[kStackWords];
char s_stackText[kStackTextSize];
char s_reportText[kReportTextSize];

struct ExceptionName {
  uint32_t code;
  const char* text;
};

// Searched in order by Vendrak_ExceptionName; a code not listed gets "Unknown exception type".
constexpr ExceptionName kExceptionNames[] = {
    {0x40010005, "a Control-C"},
    {0x40010008, "a Control-Break"},
    {0x80000002, "a Datatype Misalignment"},
    {0x80000003, "a Breakpoint"},
    {0xC0000005, "an Access Violation"},
    {0xC0000006, "an In Page Error"},
    {0xC0000017, "a No Memory"},
    {0xC000001D, "an Illegal Instruction"},
    {0xC0000025, "a Noncontinuable Exception"},
    {0xC0000026, "an Invalid Disposition"},
    {0xC000008C, "a Array Bounds Exceeded"},
    {0xC000008D, "a Float Denormal Operand"},
    {0xC000008E, "a Float Divide by Zero"},
    {0xC000008F, "a Float Inexact Result"},
    {0xC0000090, "a Float Invalid Operation"},
    {0xC0000091, "a Float Overflow"},
    {0xC0000092, "a Float Stack Check"},
    {0xC0000093, "a Float Underflow"},
    {0xC0000094, "an Integer Divide by Zero"},
    {0xC0000095, "an Integer Overflow"},
    {0xC0000096, "a Privileged Instruction"},
    {0xC00000FD, "a Stack Overflow"},
    {0xC0000142, "a DLL Initialization Failed"},
    {0xE06D7363, "a Microsoft C++ Exception"},
};

// The gettid value is unique per thread across the process, so it can be stored in g_reportThread
// and compared from another thread.
long currentThread() {
  return syscall(SYS_gettid);
}

// Loops over partial writes; any failed or zero-length write ends the loop and the rest of the
// text is dropped without notice.
void writeAll(int fd, const char* text, size_t length) {
  while (length > 0) {
    const ssize_t wrote = write(fd, text, length);
    if (wrote <= 0) return;
    text += wrote;
    length -= static_cast<size_t>(wrote);
  }
}

void writeText(int fd, const char* text) {
  writeAll(fd, text, strlen(text));
}

// The program's own path; false when it cannot be read or does not fit (a cut
// path would name another folder).
bool programPath(char* out, size_t size) {
  // readlink does not terminate its output, so one byte is kept back for the terminator, and a
  // result that fills that whole space is treated as possibly cut.
  const ssize_t n = readlink("/proc/self/exe", out, size - 1);
  if (n <= 0 || static_cast<size_t>(n) >= size - 1) return false;
  out[n] = '\0';
  return true;
}

const char* fileNamePart(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// "month/day/year hh:mm:ss" of a file time in local time, seconds in steps of two.
void appendFileDate(vendrak::ReportText& out, int64_t mtime) {
  // Example: a file stamped at 12:30:37 local time shows as 12:30:36.
  const vendrak::CivilTime t = vendrak::civilTime(mtime + systemFacts().utcOffsetSeconds);
  out.appendf("%d/%d/%d %02d:%02d:%02d", t.month, t.day, t.year, t.hour, t.minute,
              t.second / 2 * 2);
}

// Outside a fault handler it first tries to read the system facts; inside one it uses whatever
// systemFacts() already holds.
void describeNow(char* buffer, size_t size, uint64_t stackPointer) {
  if (!os::inFaultHandler()) vendrak::captureSystemFacts();
  vendrak::SystemMoment moment;
  moment.now = time(nullptr);
  moment.stackPointer = stackPointer;
  moment.stackBase = Vendrak_GetStackBase();
  vendrak::describeSystem(buffer, size, systemFacts(), moment);
}

// Passed through the void* argument of each guarded step, so captureStack, writeBody and
// writeReport share the counts and the text in progress.
struct Report {
  os::ExceptionPointers* pointers;
  const char* where;
  int fd = -1;
  int frameCount = 0;
  int wordCount = 0;
  vendrak::ReportText* text = nullptr;  // the text being built, for a fault midway
};

// Filter for every guarded call here: it asks for the handler in every case, so a fault inside a
// step ends that step and runGuarded returns false to the caller.
int handleEveryFault(os::ExceptionPointers*, void*) {
  return os::kExecuteHandler;
}

// Starts from the faulting context's registers and machine context, not this function's frame,
// filling the static frame, anchor and stack-word arrays and the two counts in the report.
void captureStack(void* arg) {
  auto& report = *static_cast<Report*>(arg);
  const os::ThreadContext& c = *report.pointers->context;
  Vendrak_WalkStack(c.rbp, c.rsp, c.rip, 0, s_frames, kStackFrames, &report.frameCount,
                    s_stackWords, kStackWords, &report.wordCount, s_anchors,
                    report.pointers->machineContext);
}

// Written straight to the file ahead of the buffered text; the leading blank lines set it apart
// from earlier reports, since the file is opened for appending.
void writeOpening(const Report& report) {
  const os::ExceptionRecord& record = *report.pointers->record;
  const os::ThreadContext& c = *report.pointers->context;
  writeText(report.fd, "\r\n\r\n\r\n\r\n\r\n");
  writeText(report.fd, "<--------- Beginning report: not fixed --------->\n\n");
  os::ModuleInfo module;
  const char* moduleName = os::findModule(c.rip, module) ? fileNamePart(module.path) : "Unknown";
  char program[kPathSize];
  // Without the program's path the opening line is left out altogether.
  if (!programPath(program, sizeof(program))) return;
  char* name = const_cast<char*>(fileNamePart(program));
  // Drops the last extension, so "tool.bin" is shown as "tool"; the name points into the local
  // buffer, which makes the const_cast writable.
  if (char* dot = strrchr(name, '.')) *dot = '\0';
  char line[1200];
  vendrak::ReportText out(line, sizeof(line));
  out.appendf("%s caused %s in\r\nmodule %s at %04x:%016lx.\r\n", name,
              Vendrak_ExceptionName(record.code), moduleName, c.cs,
              static_cast<unsigned long>(c.rip));
  writeAll(report.fd, out.text(), out.length());
}

void appendRecord(vendrak::ReportText& out, const os::ExceptionRecord& record, uint64_t rip) {
  out.appendf("Instruction pointer is %016lX\n", static_cast<unsigned long>(rip));
  out.appendf("ExceptionCode = %08X", record.code);
  out.appendf(" - %s\n", Vendrak_ExceptionName(record.code));
  // A nonzero first parameter marks a write; the second is the data address.
  if (record.code == os::kExceptionAccessViolation && record.parameterCount >= 2) {
    out.appendf("Access violation: Illegal %s, data address 0x%08lX\n",
                record.parameters[0] != 0 ? "write" : "read",
                static_cast<unsigned long>(record.parameters[1]));
  }
  out.appendf("ExceptionFlags = %08X\t", record.flags);
  // When the fault address is not the instruction pointer, it is also shown with its module and
  // offset.
  if (record.address == rip) {
    out.appendf("ExceptionAddress = %016lX\n", static_cast<unsigned long>(record.address));
  } else {
    char where[700];
    Vendrak_FormatAddress(where, sizeof(where), record.address);
    out.appendf("ExceptionAddress = %016lX (%s)\n", static_cast<unsigned long>(record.address),
                where);
  }
  // Only as many parameters as the record can hold are printed, however large parameterCount is.
  const uint32_t count = std::min<uint32_t>(record.parameterCount, os::kMaxExceptionParameters);
  if (count > 0) out.append("Parameters = ");
  for (uint32_t i = 0; i < count; ++i) {
    out.appendf("%016lX%c", static_cast<unsigned long>(record.parameters[i]),
                i + 1 == count ? '\n' : '\t');
  }
}

void appendRegisters(vendrak::ReportText& out, const os::ThreadContext& c) {
  using UL = unsigned long;
  out.append("\nRegisters:\n");
  out.appendf("RAX=%016lX CS=%04X RIP=%016lX EFLGS=%08lX\n", UL(c.rax), c.cs, UL(c.rip),
              UL(c.eflags));
  out.appendf("RBX=%016lX SS=%04X RSP=%016lX RBP=%016lX\n", UL(c.rbx), c.ss, UL(c.rsp), UL(c.rbp));
  out.appendf("RCX=%016lX DS=%04X RSI=%016lX FS=%08X\n", UL(c.rcx), c.ds, UL(c.rsi), c.fs);
  out.appendf("RDX=%016lX ES=%04X RDI=%016lX GS=%08X\n", UL(c.rdx), c.es, UL(c.rdi), c.gs);
  out.appendf("R8=%016lX R9=%016lX R10=%016lX R11=%016lX\n", UL(c.r8), UL(c.r9), UL(c.r10),
              UL(c.r11));
  out.appendf("R12=%016lX R13=%016lX R14=%016lX R15=%016lX\n", UL(c.r12), UL(c.r13), UL(c.r14),
              UL(c.r15));
  out.append("\n");
}

void appendCodeBytes(vendrak::ReportText& out, uint64_t rip) {
  out.append("Bytes at CS:RIP:\n");
  uint8_t bytes[16];
  const size_t readable = rip < 1024 ? 0 : os::readMemory(rip, bytes, sizeof(bytes));
  for (size_t i = 0; i < sizeof(bytes); ++i) {
    const char after = i + 1 == sizeof(bytes) ? '\n' : ' ';
    if (i < readable) {
      out.appendf("%02x%c", bytes[i], after);
    } else {
      out.appendf("??%c", after);
    }
  }
  out.append("\n");
}

void appendStackAndState(vendrak::ReportText& out, const Report& report) {
  // With no more than the reserved room left, the stack dump, debug registers and float state are
  // all skipped.
  if (out.room() <= kReportTextKeptFree) return;
  const os::ThreadContext& c = *report.pointers->context;
  Vendrak_WriteStackDump(s_stackText, sizeof(s_stackText), report.frameCount, s_frames, c.rsp,
                         report.wordCount, s_stackWords, s_anchors);
  // Example: 30000 bytes of room leaves 29000 for the stack text, which is cut there.
  const size_t keep = out.room() - kReportTextKeptFree;
  if (strlen(s_stackText) > keep) s_stackText[keep] = '\0';
  out.append(s_stackText);
  using UL = unsigned long;
  out.append("\n");
  out.appendf("Dr0 = %016lX\tDr1 = %016lX\tDr2 = %016lX\n", UL(c.dr0), UL(c.dr1), UL(c.dr2));
  out.appendf("Dr3 = %016lX\tDr6 = %016lX\tDr7 = %016lX\n", UL(c.dr3), UL(c.dr6), UL(c.dr7));
  out.append("\n");
  const os::FloatState& f = c.floatState;
  out.appendf("ContextFlags = %08X\n", c.contextFlags);
  out.appendf("Control Word = %08X\t\tStatusWord = %08X\n", f.controlWord, f.statusWord);
  out.appendf("TagWord = %08X\t\tErrorOffset = %016lX\n", f.tagWord, UL(f.errorOffset));
  out.appendf("ErrorSelector = %08X\tDataOffset = %016lX\n", f.errorSelector, UL(f.dataOffset));
  out.appendf("DataSelector = %08X\t\tMXCSR = %08X\n", f.dataSelector, f.mxcsr);
}

// Runs under a guard. report.text is set while the buffer is being built so that writeReport can
// save a partial report after a fault, and cleared once the buffer is on disk so it is never
// written twice; the register memory and module list then go straight to the file.
void writeBody(void* arg) {
  auto& report = *static_cast<Report*>(arg);
  const os::ThreadContext& c = *report.pointers->context;
  writeOpening(report);
  vendrak::ReportText out(s_reportText, sizeof(s_reportText));
  report.text = &out;
  if (const int32_t asserts = g_assertCount.load()) {
    out.appendf("%d asserts occurred before this error.\n", asserts);
  }
  out.appendf("Exception handler called in %s. ", report.where);
  char description[kDescriptionSize];
  // The handler itself may run on the alternate signal stack; the stack worth
  // naming is the faulting thread's.
  describeNow(description, sizeof(description), c.rsp);
  out.append(description);
  appendRecord(out, *report.pointers->record, c.rip);
  appendRegisters(out, c);
  appendCodeBytes(out, c.rip);
  appendStackAndState(out, report);
  // Line ends become CRLF only after the whole buffer is built, since the appended pieces use
  // plain line ends.
  Vendrak_ConvertToCRLF(s_reportText, sizeof(s_reportText));
  writeText(report.fd, s_reportText);
  report.text = nullptr;
  Vendrak_WriteRegisterMemory(report.fd, report.pointers->context);
  Vendrak_WriteModuleList(report.fd);
}

// The stack is captured before the file is opened, under its own guard; when that capture faults
// the body is never run and only the error line is written.
void writeReport(os::ExceptionPointers* pointers, const char* where) {
  Report report{pointers, where};
  const bool captured = os::runGuarded(captureStack, &report, handleEveryFault, nullptr);
  report.fd = vendrak::openReportFile(kReportFileName);
  if (report.fd < 0) {
    Vendrak_DebugOutput("Error creating exception report");
    return;
  }
  if (!captured || !os::runGuarded(writeBody, &report, handleEveryFault, nullptr)) {
    // Keep what was built so far, then say the report broke off.
    if (report.text != nullptr) writeAll(report.fd, report.text->text(), report.text->length());
    writeText(report.fd, "Error! Crash in exception handler!\n");
    Vendrak_DebugOutput("Error! Crash in exception handler!\n");
  }
  close(report.fd);
  // Symbol engine release is guarded too, after the file is closed, so a fault there cannot lose
  // the report.
  if (!os::runGuarded([](void*) { Vendrak_ReleaseImagehlp(); }, nullptr, handleEveryFault,
                      nullptr)) {
    Vendrak_DebugOutput("Error! Crash in deinitialize imagehlp!\n");
  }
}

// A second faulting thread must not end the process under the report being
// written, so it waits for the first to finish.
void waitForOtherReport() {
  // The thread that is writing the report returns at once; it would otherwise wait on itself.
  if (g_reportThread.load() == currentThread()) return;
  const timespec pause{0, 10 * 1000 * 1000};
  // Stops as soon as the state leaves 1, or after the full wait if the writer never finishes.
  for (int waited = 0; waited < kWaitForOtherReportMs && g_reportState.load() == 1; waited += 10) {
    nanosleep(&pause, nullptr);
  }
}

// Receives the file and module as a pair through the guard's void* argument. A missing build id
// prints as "0"; when stat fails the size prints as 0 and the file date is left out.
void writeModuleLine(void* arg) {
  auto& [fd, module] = *static_cast<std::pair<int, const os::ModuleInfo*>*>(arg);
  char line[1200];
  vendrak::ReportText out(line, sizeof(line));
  char buildId[80];
  if (os::moduleBuildId(module->base, buildId, sizeof(buildId)) == 0) strcpy(buildId, "0");
  struct stat info;
  const bool known = stat(module->path, &info) == 0;
  out.appendf("%s, loaded at 0x%016lx - %lld bytes - %s", module->path,
              static_cast<unsigned long>(module->base),
              known ? static_cast<long long>(info.st_size) : 0LL, buildId);
  if (known) {
    out.append(" - file date is ");
    appendFileDate(out, info.st_mtime);
  }
  out.append("\r\n");
  writeAll(fd, out.text(), out.length());
}

void writeDumpWords(int fd, uint64_t address, size_t size) {
  char chunk[256];
  vendrak::ReportText out(chunk, sizeof(chunk));
  // Size is rounded up to whole 32-bit words: 1024 bytes gives 256 words, 8 per line, so 32 lines.
  const size_t words = (size + 3) / 4;
  for (size_t k = 0; k < words; ++k) {
    const uint64_t at = address + 4 * k;
    if (k % 8 == 0) out.appendf("%016lx: ", static_cast<unsigned long>(at));
    uint32_t word = 0;
    // The dump ends at the first unreadable word, marked with question marks.
    if (os::readMemory(at, &word, sizeof(word)) != sizeof(word)) {
      out.append("????????\r\n");
      break;
    }
    out.appendf("%08x", word);
    out.append(k + 1 == words || k % 8 == 7 ? "\r\n" : " ");
    // One word adds at most 28 characters, so flushing below 60 free bytes keeps every line whole
    // in the chunk.
    if (out.room() < 60) {
      writeAll(fd, out.text(), out.length());
      out = vendrak::ReportText(chunk, sizeof(chunk));
    }
  }
  writeAll(fd, out.text(), out.length());
}

// The live part of the calling thread's stack: from the dumping code's frame (or,
// on an alternate signal stack, the whole thread stack) up to its base.
bool onLiveStack(uint64_t address) {
  uint64_t low = 0;
  uint64_t high = 0;
  if (!os::threadStackBounds(low, high)) return false;
  const uint64_t sp = Vendrak_GetStackPointer();
  // When the stack pointer is outside the thread's stack, as on an alternate signal stack, the
  // whole thread stack counts as live.
  if (sp >= low && sp < high) low = sp;
  return address >= low && address < high;
}

}  // namespace

namespace vendrak {

void captureSystemFacts() {
  int expected = 0;
  // Only the first caller reads the facts; any other caller returns at once, and readers keep
  // getting the defaults until the state becomes 2.
  if (!g_factsState.compare_exchange_strong(expected, 1)) return;
  SystemFacts facts;
  passwd entry;
  passwd* found = nullptr;
  char scratch[4096];
  // The password database is asked first; USER is only a fallback.
  if (getpwuid_r(getuid(), &entry, scratch, sizeof(scratch), &found) == 0 && found != nullptr) {
    ReportText(facts.userName, sizeof(facts.userName)).append(found->pw_name);
  } else if (const char* user = getenv("USER")) {
    ReportText(facts.userName, sizeof(facts.userName)).append(user);
  }
  const time_t now = time(nullptr);
  tm local;
  if (localtime_r(&now, &local) != nullptr) facts.utcOffsetSeconds = local.tm_gmtoff;
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  // At least one processor is recorded, even when sysconf fails.
  facts.processorCount = processors > 0 ? static_cast<int>(processors) : 1;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) facts.physicalMemory = uint64_t(pages) * uint64_t(pageSize);
  g_facts = facts;
  g_factsState = 2;
}

// Tries the program's folder first and falls back to the state folder. O_APPEND lets reports
// accumulate in one file, O_NOFOLLOW refuses a symbolic link as the file itself, and 0600 keeps it
// readable by its owner only. Returns -1 when neither can be opened.
int openReportFile(const char* fileName, bool syncEveryWrite) {
  char program[kPathSize];
  char state[kPathSize];
  reportFolders(program, sizeof(program), state, sizeof(state));
  char path[2 * kPathSize];
  const int flags =
      O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | (syncEveryWrite ? O_SYNC : 0);
  if (program[0] != '\0') {
    snprintf(path, sizeof(path), "%s%s", program, fileName);
    const int fd = open(path, flags, 0600);
    if (fd >= 0) return fd;
  }
  // The folder ends in '/', so each prefix is made in turn: "/home/u/.local/state/vendrak/" yields
  // mkdir of "/home", "/home/u" and so on up to ".../vendrak"; failures such as an existing folder
  // are ignored and left to open.
  if (state[0] == '\0') return -1;
  // Make the fallback folder one level at a time.
  for (char* p = strchr(state + 1, '/'); p != nullptr; p = strchr(p + 1, '/')) {
    *p = '\0';
    mkdir(state, 0700);
    *p = '/';
  }
  snprintf(path, sizeof(path), "%s%s", state, fileName);
  return open(path, flags, 0600);
}

// Both folders end in '/', so a file name can be appended directly. The program folder is kept
// only when it fits whole; the state folder comes from XDG_STATE_HOME, or else HOME, and only from
// an absolute path. Returns whether either folder is known.
bool reportFolders(char* programFolder, size_t programSize, char* stateFolder, size_t stateSize) {
  programFolder[0] = '\0';
  stateFolder[0] = '\0';
  char program[kPathSize];
  if (programPath(program, sizeof(program))) {
    char* slash = strrchr(program, '/');
    slash[1] = '\0';
    if (strlen(program) < programSize) ReportText(programFolder, programSize).append(program);
  }
  ReportText state(stateFolder, stateSize);
  if (const char* xdg = getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
    state.appendf("%s/vendrak/", xdg);
  } else if (const char* home = getenv("HOME"); home != nullptr && home[0] == '/') {
    state.appendf("%s/.local/state/vendrak/", home);
  }
  // A path cut to fit would name another folder.
  if (state.room() == 0) stateFolder[0] = '\0';
  return programFolder[0] != '\0' || stateFolder[0] != '\0';
}

size_t describeSystem(char* buffer, size_t size, const SystemFacts& facts,
                      const SystemMoment& moment) {
  ReportText out(buffer, size);
  char date[32];
  // The date text already ends in a line end.
  formatDateText(date, sizeof(date), moment.now + facts.utcOffsetSeconds);
  out.appendf("Time: %s", date);
  char program[kPathSize];
  const bool havePath = programPath(program, sizeof(program));
  char host[256] = "unknown machine";
  if (gethostname(host, sizeof(host)) != 0) strcpy(host, "unknown machine");
  // gethostname may leave a cut name unterminated, so the last byte is forced to end it.
  host[sizeof(host) - 1] = '\0';
  out.appendf("%s, run by %s on %s\n", havePath ? program : "Unknown", facts.userName, host);
  struct stat info;
  if (havePath && stat(program, &info) == 0) {
    out.appendf("Executable is %lld bytes long and dated ", static_cast<long long>(info.st_size));
    appendFileDate(out, info.st_mtime);
    out.append("\n");
  }
  os::ModuleInfo module;
  char buildId[80] = "0";
  // The build id is that of the module holding this function itself.
  if (havePath && os::findModule(reinterpret_cast<uint64_t>(&describeSystem), module)) {
    if (os::moduleBuildId(module.base, buildId, sizeof(buildId)) == 0) strcpy(buildId, "0");
  }
  out.appendf("Build id: %s\n", buildId);
  out.appendf("Library version %d. Library date %s\n", kLibraryVersion,
              kLibraryDateStamp + strlen("Library date stamp: "));
  if (facts.processorCount == 1) {
    out.appendf("1 processor, type %d.\n", facts.processorType);
  } else {
    out.appendf("%d processors, type %d.\n", facts.processorCount, facts.processorType);
  }
  // Adding 900000 before dividing by 1048576 rounds up when at least 148576 bytes are left over;
  // 8589934592 bytes gives 8192.
  out.appendf("%d MBytes physical memory\n",
              static_cast<int>((facts.physicalMemory + 900000) / 1048576));
  out.appendf("Stack goes from %016lX to %016lX\n", static_cast<unsigned long>(moment.stackPointer),
              static_cast<unsigned long>(moment.stackBase));
  return out.length();
}

}  // namespace vendrak

// Returns 0 in every case. Only the first caller writes a report; a caller arriving while it is
// being written waits (unless it is the writer's own thread), and once it is written any later
// call returns at once with nothing written.
int Vendrak_ReportException(os::ExceptionPointers* pointers, const char* where) {
  int expected = 0;
  if (!g_reportState.compare_exchange_strong(expected, 1)) {
    if (expected == 1) waitForOtherReport();
    return 0;
  }
  g_reportThread = currentThread();
  writeReport(pointers, where);
  g_reportState = 2;
  return 0;
}

// A breakpoint is raised under a guard so that the handler gets real exception pointers and writes
// the report, named "fatal error handler" plus the text; then a message box shows the text, and
// the program is aborted.
void Vendrak_FatalError(const char* text) {
  char where[1001];
  vendrak::ReportText whereText(where, sizeof(where));
  whereText.append("fatal error handler");
  if (text != nullptr) whereText.appendf(": %s", text);
  os::runGuarded([](void*) { os::raiseBreakpoint(); }, nullptr,
                 [](os::ExceptionPointers* pointers, void* arg) {
                   Vendrak_ReportException(pointers, static_cast<const char*>(arg));
                   return os::kExecuteHandler;
                 },
                 where);
  if (text != nullptr) {
    os::messageBox(text, "Vendrak",
                   os::kButtonsOk | os::kIconStop | os::kSystemModal | os::kTopMost);
  }
  Vendrak_AbortProgram();
}

// Uses the caller's current stack pointer as the stack's low end.
char* Vendrak_DescribeSystem(char* buffer, size_t size) {
  describeNow(buffer, size, Vendrak_GetStackPointer());
  return buffer;
}

const char* Vendrak_ExceptionName(uint32_t code) {
  for (const ExceptionName& name : kExceptionNames) {
    if (name.code == code) return name.text;
  }
  return "Unknown exception type";
}

// Each module's line is written under its own guard; the callback returns true for every module.
void Vendrak_WriteModuleList(int fd) {
  writeText(fd, "\r\n\tModule list: names, addresses, sizes, time stamps and file times:\r\n");
  os::forEachModule(
      [](const os::ModuleInfo& module, void* arg) {
        std::pair<int, const os::ModuleInfo*> line{*static_cast<int*>(arg), &module};
        // A module that faults while being read is left out.
        os::runGuarded(writeModuleLine, &line, handleEveryFault, nullptr);
        return true;
      },
      &fd);
}

void Vendrak_WriteRegisterMemory(int fd, const os::ThreadContext* context) {
  const struct {
    const char* label;
    uint64_t value;
  } registers[] = {{"[RAX]", context->rax}, {"[RBX]", context->rbx}, {"[RCX]", context->rcx},
                   {"[RDX]", context->rdx}, {"[RSI]", context->rsi}, {"[RDI]", context->rdi},
                   {"[RBP]", context->rbp}};
  // Dumps 1024 bytes around each of seven general registers.
  for (const auto& r : registers) Vendrak_DumpMemory(fd, r.label, r.value, kRegisterDumpSize);
}

void Vendrak_DumpMemory(int fd, const char* label, uint64_t address, size_t size) {
  char heading[600];
  snprintf(heading, sizeof(heading), "\r\nExtra memory: %s (%016lx)\r\n", label,
           static_cast<unsigned long>(address));
  writeText(fd, heading);
  // Stack addresses are named, not dumped; anything else is dumped only if its first byte can be
  // read.
  if (onLiveStack(address)) {
    writeText(fd, "Pointing at the stack.\r\n");
    return;
  }
  uint8_t probe = 0;
  if (os::readMemory(address, &probe, 1) != 1) {
    writeText(fd, "Not a pointer, or memory not currently committed.\r\n");
    return;
  }
  writeDumpWords(fd, address, size);
}

// The file argument is ignored: each call opens the report file, appends, and closes it again.
void Vendrak_DumpExtraMemory(int, const char* label, uint64_t address, size_t size) {
  const int fd = vendrak::openReportFile(kReportFileName);
  if (fd < 0) {
    Vendrak_DebugOutput("Error dumping extra data");
    return;
  }
  Vendrak_DumpMemory(fd, label, address, size);
  close(fd);
}

void Vendrak_CountAssert() {
  ++g_assertCount;
}
int32_t Vendrak_GetAssertCount() {
  return g_assertCount.load();
}
