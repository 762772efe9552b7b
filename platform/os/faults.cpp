/*
 * Turns the fault signals and std::terminate into an exception record plus a register context, and
 * offers them first to the thread's guards, innermost first, then to one process-wide unhandled
 * filter. runGuarded pushes a Guard onto a thread-local chain and marks a return point with
 * sigsetjmp; a filter answering kExecuteHandler makes dispatch jump back there, so runGuarded
 * returns false. A fault nobody takes is raised again with its default action, ending the process.
 * The handlers are installed once per process, but the alternate signal stack is per thread: a
 * thread without one handles faults on its own stack, which cannot serve a fault caused by that
 * stack running out.
 */
#include "platform/os/faults.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>

namespace os {
namespace {

// runIsolated's child puts each of these back to the default action.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

// One runGuarded call's entry on the thread's chain; it lives on runGuarded's stack and links to
// the enclosing guard through outer.
struct Guard {
  sigjmp_buf jump;
  GuardFilter filter = nullptr;
  void* filterArg = nullptr;
  Guard* outer = nullptr;
  // The dispatch depth to put back when jumping out, since the jump skips onFaultSignal's
  // decrement.
  int depthAtEntry = 0;
  // Set while this guard's filter runs, so a fault inside the filter passes this guard over and
  // goes to the outer ones.
  bool filtering = false;
};

// The alternate signal stack of one thread; the thread's end gives the stack back
// and puts back whatever stack was installed before (a sanitizer's, say).
struct FaultStack {
  void* memory = nullptr;
  size_t size = 0;
  stack_t previous{};
  ~FaultStack() {
    if (memory == nullptr) return;
    // With no stack installed before, SS_DISABLE turns the alternate stack off instead of
    // installing a null one.
    if (previous.ss_sp == nullptr) previous.ss_flags = SS_DISABLE;
    sigaltstack(&previous, nullptr);
    munmap(memory, size);
  }
};

// The thread's stack as [low, high); zero until rememberStackBounds succeeds.
struct StackBounds {
  uint64_t low = 0;
  uint64_t high = 0;
};

std::atomic<UnhandledExceptionFilter> g_unhandledFilter{nullptr};
std::atomic<bool> g_handlersInstalled{false};
// Called from onTerminate after the guards and the filter had their turn.
std::terminate_handler g_previousTerminate = nullptr;

thread_local Guard* t_innermostGuard = nullptr;
// Nonzero while a fault or terminate is being dispatched on this thread; inFaultHandler reads it.
thread_local int t_dispatchDepth = 0;
// Keeps a fault inside the unhandled filter from entering the filter again.
thread_local bool t_inUnhandledFilter = false;
thread_local StackBounds t_stackBounds;
thread_local FaultStack t_faultStack;

// ds and es have no slot in the signal context, so they are read live; 0 selects ds, any other
// value es.
uint16_t readSegment(int which) {
  uint16_t value = 0;
  if (which == 0) {
    asm volatile("mov %%ds, %0" : "=r"(value));
  } else {
    asm volatile("mov %%es, %0" : "=r"(value));
  }
  return value;
}

// Example for the shared slot: 0x0004000300020001 gives cs 1, gs 2, fs 3 and ss 4. The float
// fields and kContextFloat are filled only when the context carries fpregs.
void fillContext(const ucontext_t& uc, ThreadContext& context) {
  const greg_t* r = uc.uc_mcontext.gregs;
  context.contextFlags = kContextControl | kContextInteger | kContextSegments;
  context.rax = r[REG_RAX];
  context.rbx = r[REG_RBX];
  context.rcx = r[REG_RCX];
  context.rdx = r[REG_RDX];
  context.rsi = r[REG_RSI];
  context.rdi = r[REG_RDI];
  context.rbp = r[REG_RBP];
  context.rsp = r[REG_RSP];
  context.r8 = r[REG_R8];
  context.r9 = r[REG_R9];
  context.r10 = r[REG_R10];
  context.r11 = r[REG_R11];
  context.r12 = r[REG_R12];
  context.r13 = r[REG_R13];
  context.r14 = r[REG_R14];
  context.r15 = r[REG_R15];
  context.rip = r[REG_RIP];
  context.eflags = r[REG_EFL];
  // cs, gs, fs and ss share one slot, 16 bits each.
  const uint64_t segments = static_cast<uint64_t>(r[REG_CSGSFS]);
  context.cs = static_cast<uint16_t>(segments);
  context.gs = static_cast<uint16_t>(segments >> 16);
  context.fs = static_cast<uint16_t>(segments >> 32);
  context.ss = static_cast<uint16_t>(segments >> 48);
  context.ds = readSegment(0);
  context.es = readSegment(1);
  if (const _libc_fpstate* fp = uc.uc_mcontext.fpregs) {
    context.contextFlags |= kContextFloat;
    context.floatState.controlWord = fp->cwd;
    context.floatState.statusWord = fp->swd;
    context.floatState.tagWord = fp->ftw;
    context.floatState.errorOffset = fp->rip;
    context.floatState.errorSelector = fp->fop;
    context.floatState.dataOffset = fp->rdp;
    context.floatState.mxcsr = fp->mxcsr;
  }
}

// Any code not listed, FPE_FLTINV among them, is reported as float invalid.
uint32_t floatCode(int siCode) {
  switch (siCode) {
    case FPE_INTDIV: return kExceptionIntegerDivideByZero;
    case FPE_INTOVF: return kExceptionIntegerOverflow;
    case FPE_FLTDIV: return kExceptionFloatDivideByZero;
    case FPE_FLTOVF: return kExceptionFloatOverflow;
    case FPE_FLTUND: return kExceptionFloatUnderflow;
    case FPE_FLTRES: return kExceptionFloatInexact;
    case FPE_FLTSUB: return kExceptionFloatStackCheck;
    default: return kExceptionFloatInvalid;
  }
}

// A fault just below the thread's stack is the stack running out.
bool isStackOverflow(uint64_t faultAddress) {
  const StackBounds& b = t_stackBounds;
  // Example with low 0x10000: a fault at 0x11000 is below 0x12000 and within 64 KiB of low, so it
  // counts; one at 0x12000 does not. With unknown bounds (low 0) no fault counts.
  return b.low != 0 && faultAddress < b.low + 8192 && faultAddress + 65536 >= b.low;
}

void fillMemoryFault(const siginfo_t& info, const ucontext_t& uc, ExceptionRecord& record) {
  const uint64_t address = reinterpret_cast<uint64_t>(info.si_addr);
  const uint64_t error = static_cast<uint64_t>(uc.uc_mcontext.gregs[REG_ERR]);
  // Page-fault error code: bit 1 a write, bit 4 an instruction fetch.
  uint64_t access = kAccessRead;
  // The execute bit is tested first, so an error code of 0x12 is reported as execute, not write.
  if (error & 0x10) {
    access = kAccessExecute;
  } else if (error & 0x2) {
    access = kAccessWrite;
  }
  record.parameterCount = 2;
  record.parameters[0] = access;
  record.parameters[1] = address;
}

void fillRecord(int sig, const siginfo_t& info, ucontext_t& uc, ThreadContext& context,
                ExceptionRecord& record) {
  fillContext(uc, context);
  switch (sig) {
    case SIGSEGV:
      fillMemoryFault(info, uc, record);
      record.code = isStackOverflow(record.parameters[1]) ? kExceptionStackOverflow
                                                          : kExceptionAccessViolation;
      break;
    case SIGBUS:
      fillMemoryFault(info, uc, record);
      record.code = info.si_code == BUS_ADRALN ? kExceptionMisalignment : kExceptionInPageError;
      break;
    case SIGILL:
      record.code = (info.si_code == ILL_PRVOPC || info.si_code == ILL_PRVREG)
                        ? kExceptionPrivilegedInstruction
                        : kExceptionIllegalInstruction;
      break;
    case SIGFPE: record.code = floatCode(info.si_code); break;
    default: {
      record.code = kExceptionBreakpoint;
      // The kernel reports a breakpoint instruction with rip behind it; the record
      // names the instruction itself.
      uint8_t previous = 0;
      // Only kernel-sent traps are adjusted, and only when the byte before rip can be read and is
      // the one-byte breakpoint opcode: an int3 at 0x1000 reported at 0x1001 becomes 0x1000.
      if (info.si_code == SI_KERNEL && context.rip != 0 &&
          readMemory(context.rip - 1, &previous, 1) == 1 && previous == 0xCC) {
        --context.rip;
      }
      break;
    }
  }
  // For every signal the record's address is the final rip, after any breakpoint adjustment.
  record.address = context.rip;
}

// Drops this guard and every inner one from the chain; the saved signal mask comes back with the
// jump, so the signal being handled is unblocked again.
[[noreturn]] void leaveGuard(Guard* guard) {
  t_innermostGuard = guard->outer;
  t_dispatchDepth = guard->depthAtEntry;
  siglongjmp(guard->jump, 1);
}

// Offers the fault to the guards, innermost first, then to the unhandled filter.
// Returns only when nobody handled it.
void dispatch(ExceptionPointers& pointers) {
  // A null filter always takes the fault; any other answer than kExecuteHandler passes it to the
  // outer guard.
  for (Guard* guard = t_innermostGuard; guard != nullptr; guard = guard->outer) {
    if (guard->filtering) continue;  // a fault inside this guard's own filter
    guard->filtering = true;
    const int result = guard->filter ? guard->filter(&pointers, guard->filterArg) : kExecuteHandler;
    guard->filtering = false;
    if (result == kExecuteHandler) leaveGuard(guard);
  }
  UnhandledExceptionFilter filter = g_unhandledFilter.load();
  // The filter's answer is not used: whatever it returns, dispatch returns and the caller ends the
  // process.
  if (filter != nullptr && !t_inUnhandledFilter) {
    t_inUnhandledFilter = true;
    filter(&pointers);
    t_inUnhandledFilter = false;
  }
}

[[noreturn]] void raiseWithDefaultAction(int sig) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  // The handler is reset and the signal unblocked so that raise ends the process as the signal
  // itself would, with a core dump where its default gives one; _exit covers a raise that returns,
  // e.g. SIGSEGV exits 139.
  sigaction(sig, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// Never returns to the faulting instruction: a fault that no guard jumps out of always ends the
// process.
void onFaultSignal(int sig, siginfo_t* info, void* machineContext) {
  const int savedErrno = errno;
  auto& uc = *static_cast<ucontext_t*>(machineContext);
  ExceptionRecord record;
  ThreadContext context;
  fillRecord(sig, *info, uc, context, record);
  ExceptionPointers pointers{&record, &context, machineContext};
  // Raised around dispatch so filters see inFaultHandler as true.
  ++t_dispatchDepth;
  dispatch(pointers);
  --t_dispatchDepth;
  errno = savedErrno;
  raiseWithDefaultAction(sig);
}

void onTerminate() {
  ucontext_t uc;
  ThreadContext context;
  captureContext(context, &uc);
  ExceptionRecord record;
  // A terminate record carries no parameters; its context is this handler's own, captured here.
  record.code = kExceptionCppException;
  record.address = context.rip;
  ExceptionPointers pointers{&record, &context, &uc};
  ++t_dispatchDepth;
  dispatch(pointers);
  --t_dispatchDepth;
  // The previous handler names the exception on stderr before it aborts.
  if (g_previousTerminate != nullptr) g_previousTerminate();
  std::abort();
}

void installHandlers() {
  // Only the first call installs; any later call returns at once.
  if (g_handlersInstalled.exchange(true)) return;
  struct sigaction action {};
  action.sa_sigaction = onFaultSignal;
  // SA_NODEFER: a fault inside a report must reach its guard instead of killing
  // the process outright.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int sig : kFaultSignals) sigaction(sig, &action, nullptr);
  // Kept so the earlier handler still runs after dispatch.
  g_previousTerminate = std::set_terminate(onTerminate);
}

void rememberStackBounds() {
  // Only a success is cached; a failed look leaves high at zero and the next call tries again.
  if (t_stackBounds.high != 0) return;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* address = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &address, &size) == 0) {
    t_stackBounds.low = reinterpret_cast<uint64_t>(address);
    t_stackBounds.high = t_stackBounds.low + size;
  }
  pthread_attr_destroy(&attr);
}

}  // namespace

// Also gives the calling thread, and no other, an alternate stack; returns the filter that was set
// before.
UnhandledExceptionFilter setUnhandledExceptionFilter(UnhandledExceptionFilter filter) {
  installThreadFaultStack();
  installHandlers();
  return g_unhandledFilter.exchange(filter);
}

bool installThreadFaultStack() {
  rememberStackBounds();
  FaultStack& stack = t_faultStack;
  // A thread that already has its stack keeps it and gets true; the mapping is returned at thread
  // end by FaultStack's destructor.
  if (stack.memory != nullptr) return true;
  void* memory = mmap(nullptr, kFaultStackSize, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) return false;
  stack_t altStack{};
  altStack.ss_sp = memory;
  altStack.ss_size = kFaultStackSize;
  // The previous stack is saved so the thread's end can put it back.
  if (sigaltstack(&altStack, &stack.previous) != 0) {
    munmap(memory, kFaultStackSize);
    return false;
  }
  stack.memory = memory;
  stack.size = kFaultStackSize;
  return true;
}

bool runGuarded(void (*body)(void* arg), void* arg, GuardFilter filter, void* filterArg) {
  installHandlers();
  Guard guard;
  guard.filter = filter;
  guard.filterArg = filterArg;
  guard.outer = t_innermostGuard;
  guard.depthAtEntry = t_dispatchDepth;
  // Put back on every way out, a C++ exception leaving the body included.
  struct Restore {
    Guard* outer;
    ~Restore() { t_innermostGuard = outer; }
  } restore{guard.outer};
  // Returns nonzero only through leaveGuard; Restore still pops the chain on that path. The guard
  // joins the chain only after the jump buffer is filled.
  if (sigsetjmp(guard.jump, 1) != 0) return false;
  t_innermostGuard = &guard;
  body(arg);
  return true;
}

// Returns the count of bytes copied. Example with 4096-byte pages, address 0x1FF0 and size 32: a
// 16-byte chunk up to the page end, then 16 more. process_vm_readv reports an unreadable page as
// an error instead of faulting.
size_t readMemory(uint64_t address, void* out, size_t size) {
  // One page at a time, so a read stops exactly where the readable memory ends.
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  size_t done = 0;
  const pid_t self = getpid();
  while (done < size) {
    const uint64_t at = address + done;
    if (at < address) break;  // wrapped around the address space
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(size - done, page - at % page));
    iovec local{static_cast<char*>(out) + done, chunk};
    iovec remote{reinterpret_cast<void*>(at), chunk};
    const ssize_t got = process_vm_readv(self, &local, 1, &remote, 1, 0);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
    if (static_cast<size_t>(got) < chunk) break;
  }
  return done;
}

// Kept out of line so the frame and return address read here are this function's own, whose return
// address lies in the caller. frame + 2 steps over the saved rbp and the return address to the
// caller's stack pointer after the call; this needs a frame pointer.
__attribute__((noinline)) void captureContext(ThreadContext& context, void* machineContext) {
  ucontext_t local;
  ucontext_t& uc = machineContext ? *static_cast<ucontext_t*>(machineContext) : local;
  memset(&uc, 0, sizeof(uc));
  getcontext(&uc);
  // getcontext leaves the segment slot alone.
  uint64_t cs = 0;
  uint64_t ss = 0;
  asm volatile("mov %%cs, %0" : "=r"(cs));
  asm volatile("mov %%ss, %0" : "=r"(ss));
  // ds, gs and fs are left zero in the slot; cs sits in its low 16 bits and ss in its top 16 bits.
  uc.uc_mcontext.gregs[REG_CSGSFS] = static_cast<greg_t>(cs | (ss << 48));
  // Present the caller's frame: its return address, stack pointer and frame pointer.
  const auto frame = reinterpret_cast<uint64_t*>(__builtin_frame_address(0));
  uc.uc_mcontext.gregs[REG_RIP] = reinterpret_cast<greg_t>(__builtin_return_address(0));
  uc.uc_mcontext.gregs[REG_RSP] = reinterpret_cast<greg_t>(frame + 2);
  uc.uc_mcontext.gregs[REG_RBP] = static_cast<greg_t>(frame[0]);
  fillContext(uc, context);
}

void raiseBreakpoint() {
  asm volatile("int3");
}

bool threadStackBounds(uint64_t& low, uint64_t& high) {
  // pthread_getattr_np is not async-signal-safe, so inside a handler only bounds cached before are
  // given.
  if (!inFaultHandler()) rememberStackBounds();
  if (t_stackBounds.high == 0) return false;
  low = t_stackBounds.low;
  high = t_stackBounds.high;
  return true;
}

bool inFaultHandler() {
  return t_dispatchDepth > 0;
}

// Runs fn in a child process; true only when the child exits with 0 within timeoutMs. The child
// has its own copy of memory, so only writes to mapShared memory reach the parent.
bool runIsolated(void (*fn)(void* arg), void* arg, int timeoutMs) {
  // A raw clone runs no fork handlers: those take the allocator's locks, which the
  // faulting thread may hold.
  const long pid = syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr);
  if (pid < 0) return false;
  if (pid == 0) {
    for (int sig : kFaultSignals) signal(sig, SIG_DFL);
    std::set_terminate(std::abort);
    fn(arg);
    _exit(0);
  }
  const timespec pause{0, 5 * 1000 * 1000};
  // Polls every 5 ms: a timeout of 100 gives 21 polls before the child is killed and reaped.
  for (int waited = 0; waited <= timeoutMs; waited += 5) {
    int status = 0;
    const pid_t done = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // An interrupted wait keeps polling; any other wait error gives false without killing the
    // child.
    if (done < 0 && errno != EINTR) return false;
    nanosleep(&pause, nullptr);
  }
  kill(static_cast<pid_t>(pid), SIGKILL);
  int status = 0;
  waitpid(static_cast<pid_t>(pid), &status, 0);
  return false;
}

// Shared with a child made by runIsolated; null when the mapping fails.
void* mapShared(size_t size) {
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

void unmapShared(void* memory, size_t size) {
  if (memory != nullptr) munmap(memory, size);
}

}  // namespace os
