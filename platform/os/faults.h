#pragma once
// Faults as exception records. Hardware faults arrive as signals and uncaught C++
// exceptions through the terminate handler; both are turned into a record with the
// exception codes the support library's reports name, plus the faulting thread's
// registers, and handed to guards (innermost first) and then to one process-wide
// unhandled-exception filter. When nobody handles the fault, the default action is
// restored and the signal raised again, so the process still dies as it would have.

#include <cstddef>
#include <cstdint>

namespace os {

// Exception codes of the records.
constexpr uint32_t kExceptionBreakpoint = 0x80000003;
constexpr uint32_t kExceptionMisalignment = 0x80000002;
constexpr uint32_t kExceptionAccessViolation = 0xC0000005;
constexpr uint32_t kExceptionInPageError = 0xC0000006;
constexpr uint32_t kExceptionIllegalInstruction = 0xC000001D;
constexpr uint32_t kExceptionFloatDenormal = 0xC000008D;
constexpr uint32_t kExceptionFloatDivideByZero = 0xC000008E;
constexpr uint32_t kExceptionFloatInexact = 0xC000008F;
constexpr uint32_t kExceptionFloatInvalid = 0xC0000090;
constexpr uint32_t kExceptionFloatOverflow = 0xC0000091;
constexpr uint32_t kExceptionFloatStackCheck = 0xC0000092;
constexpr uint32_t kExceptionFloatUnderflow = 0xC0000093;
constexpr uint32_t kExceptionIntegerDivideByZero = 0xC0000094;
constexpr uint32_t kExceptionIntegerOverflow = 0xC0000095;
constexpr uint32_t kExceptionPrivilegedInstruction = 0xC0000096;
constexpr uint32_t kExceptionStackOverflow = 0xC00000FD;
constexpr uint32_t kExceptionCppException = 0xE06D7363;

// Access-violation parameter 0: what the faulting instruction tried.
constexpr uint64_t kAccessRead = 0;
constexpr uint64_t kAccessWrite = 1;
constexpr uint64_t kAccessExecute = 8;

constexpr int kMaxExceptionParameters = 15;

struct ExceptionRecord {
  uint32_t code = 0;
  uint32_t flags = 0;
  uint64_t address = 0;  // where the fault happened
  uint32_t parameterCount = 0;
  uint64_t parameters[kMaxExceptionParameters] = {};
};

// Which parts of a ThreadContext hold values.
constexpr uint32_t kContextControl = 0x1;   // rip, rsp, rbp, flags, cs, ss
constexpr uint32_t kContextInteger = 0x2;   // the general registers
constexpr uint32_t kContextSegments = 0x4;  // ds, es, fs, gs
constexpr uint32_t kContextFloat = 0x8;     // the x87 and SSE state
constexpr uint32_t kContextDebug = 0x10;    // debug registers (never readable here)

struct FloatState {
  uint32_t controlWord = 0;
  uint32_t statusWord = 0;
  uint32_t tagWord = 0;
  uint64_t errorOffset = 0;    // last x87 instruction
  uint32_t errorSelector = 0;  // last x87 opcode
  uint64_t dataOffset = 0;     // last x87 operand
  uint32_t dataSelector = 0;
  uint32_t mxcsr = 0;
};

struct ThreadContext {
  uint32_t contextFlags = 0;
  uint64_t rax = 0, rbx = 0, rcx = 0, rdx = 0, rsi = 0, rdi = 0, rbp = 0, rsp = 0;
  uint64_t r8 = 0, r9 = 0, r10 = 0, r11 = 0, r12 = 0, r13 = 0, r14 = 0, r15 = 0;
  uint64_t rip = 0, eflags = 0;
  uint16_t cs = 0, ss = 0, ds = 0, es = 0, fs = 0, gs = 0;
  // User space cannot read the debug registers; they stay 0.
  uint64_t dr0 = 0, dr1 = 0, dr2 = 0, dr3 = 0, dr6 = 0, dr7 = 0;
  FloatState floatState;
};

struct ExceptionPointers {
  ExceptionRecord* record = nullptr;
  ThreadContext* context = nullptr;
  // The kernel's ucontext_t of the fault (or of the capture point), so the stack
  // walker can start from the faulting frame; null when there is none.
  void* machineContext = nullptr;
};

// Filter results.
constexpr int kContinueSearch = 0;
constexpr int kExecuteHandler = 1;

using UnhandledExceptionFilter = int (*)(ExceptionPointers* pointers);
using GuardFilter = int (*)(ExceptionPointers* pointers, void* arg);

// Installs the process-wide filter for faults no guard handles (null removes it),
// the signal handlers, the terminate handler and the calling thread's alternate
// stack. Returns the previous filter.
UnhandledExceptionFilter setUnhandledExceptionFilter(UnhandledExceptionFilter filter);

// Gives the calling thread an alternate signal stack (kFaultStackSize bytes), so
// a fault report still runs after a stack overflow. The stack is released when the
// thread ends. Threads the project starts call this first; calling it again is a
// no-op. False when the memory cannot be had.
constexpr size_t kFaultStackSize = 512 * 1024;
bool installThreadFaultStack();

// Runs body(arg). A fault inside it is offered to filter(pointers, filterArg)
// first: kExecuteHandler abandons the body (no destructors run in the abandoned
// frames, so bodies keep to plain data) and returns false; kContinueSearch passes
// it on to outer guards and the unhandled filter. True when the body returned.
bool runGuarded(void (*body)(void* arg), void* arg, GuardFilter filter, void* filterArg);

// Copies up to `size` bytes from this process's memory without faulting; returns
// the number of bytes copied (fewer when an unreadable page is reached).
size_t readMemory(uint64_t address, void* out, size_t size);

// Fills a context with the caller's registers (rip is the return address of this
// call). `machineContext`, when given, must point to a ucontext_t to fill too.
void captureContext(ThreadContext& context, void* machineContext = nullptr);

// Executes a breakpoint instruction; without a debugger it reaches the guards.
void raiseBreakpoint();

// The calling thread's stack: [low, high). False when not known; inside a fault
// handler only values found earlier on that thread are returned.
bool threadStackBounds(uint64_t& low, uint64_t& high);

// True while the calling thread runs inside the fault dispatcher.
bool inFaultHandler();

// Runs fn(arg) in a copy of this process (no other threads, no fork handlers, so
// no lock held elsewhere can block it for longer than the bound) and waits at most
// `timeoutMs` for it; results come back through memory the caller shares with the
// copy (mapShared). False when it could not run, failed or ran out of time.
bool runIsolated(void (*fn)(void* arg), void* arg, int timeoutMs);
// Memory shared with isolated copies; null on failure. Release with unmapShared.
void* mapShared(size_t size);
void unmapShared(void* memory, size_t size);

}  // namespace os
