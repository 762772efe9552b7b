// A program that crashes on purpose, so the crash-report tests can read the
// report it leaves beside itself ("ErrorLog.txt"). The tests copy it into a
// scratch folder per run.
//
// Usage: crashprobe <scenario> [switches...]

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/os/faults.h"
#include "support/crashreport.h"
#include "support/libraryinit.h"

// The sanitizer would report these faults itself; here the faults are the point.
#define CRASHES_ON_PURPOSE __attribute__((no_sanitize("undefined")))

// Crashing inside the allocator: the probe's own malloc holds a lock while it
// faults, as a corrupted heap would. A report that allocates again on the
// faulting thread is caught out here instead of hanging. Sanitizers bring their
// own allocator, so there the scenario is left out.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define CRASHPROBE_OWN_MALLOC 1
extern "C" void* __libc_malloc(size_t size);
namespace {
volatile bool g_crashInMalloc = false;
pthread_mutex_t g_mallocLock = PTHREAD_MUTEX_INITIALIZER;
pthread_t g_mallocOwner;
}  // namespace

extern "C" CRASHES_ON_PURPOSE __attribute__((noinline)) void* malloc(size_t size) {
  if (g_crashInMalloc && pthread_mutex_trylock(&g_mallocLock) != 0) {
    if (pthread_equal(g_mallocOwner, pthread_self())) {
      static const char kText[] = "malloc called again while it was crashing\n";
      write(2, kText, sizeof(kText) - 1);
      _exit(7);
    }
    pthread_mutex_lock(&g_mallocLock);
  } else if (!g_crashInMalloc) {
    pthread_mutex_lock(&g_mallocLock);
  }
  g_mallocOwner = pthread_self();
  if (g_crashInMalloc) *static_cast<volatile int*>(nullptr) = static_cast<int>(size);
  void* block = __libc_malloc(size);
  pthread_mutex_unlock(&g_mallocLock);
  return block;
}
#endif

#if defined(__SANITIZE_THREAD__)
// The report's symbols are read in a copy of the process made inside the fault
// handler, where the thread sanitizer would flag every allocation.
extern "C" const char* __tsan_default_options() {
  return "report_signal_unsafe=0";
}
#endif

volatile int* volatile g_null = nullptr;
void (*volatile g_nullFunction)() = nullptr;
volatile double g_zero = 0.0;
volatile double g_result = 0.0;

extern "C" CRASHES_ON_PURPOSE __attribute__((noinline)) void probeNullRead() {
  g_result = *g_null;
  asm volatile("" ::: "memory");
}

extern "C" __attribute__((noinline)) void probeReadOnlyWrite() {
  auto* page = static_cast<volatile char*>(
      mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  page[16] = 1;
  asm volatile("" ::: "memory");
}

extern "C" __attribute__((noinline)) void probeNullCall() {
  g_nullFunction();
  asm volatile("" ::: "memory");
}

extern "C" __attribute__((noinline)) void probeBreakpoint() {
  asm volatile("int3");
  asm volatile("" ::: "memory");
}

extern "C" __attribute__((noinline)) void probeFloatDivide() {
  g_result = 1.0 / g_zero;
  asm volatile("" ::: "memory");
}

extern "C" __attribute__((noinline)) int probeRecurse(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (g_null == reinterpret_cast<volatile int*>(1)) return 0;  // never: no end in sight
  return probeRecurse(depth + 1) + frame[0];
}

extern "C" __attribute__((noinline)) void probeThrow() {
  throw std::runtime_error("probe exception nobody catches");
}

extern "C" __attribute__((noinline)) void probeUncaught() noexcept {
  probeThrow();
}

// A report whose where text is a wild pointer faults halfway through, after the
// assert count has gone into its text.
extern "C" __attribute__((noinline)) void probeFaultInReport() {
  Vendrak_CountAssert();
  os::ExceptionRecord record;
  record.code = os::kExceptionAccessViolation;
  os::ThreadContext context;
  os::captureContext(context);
  record.address = context.rip;
  os::ExceptionPointers pointers{&record, &context, nullptr};
  Vendrak_ReportException(&pointers, reinterpret_cast<const char*>(16));
}

extern "C" __attribute__((noinline)) void probeFatal() {
  Vendrak_FatalError("probe fatal");
}

void twoThreads() {
  pthread_barrier_t barrier;
  pthread_barrier_init(&barrier, nullptr, 2);
  auto crash = [&barrier] {
    os::installThreadFaultStack();
    pthread_barrier_wait(&barrier);
    probeNullRead();
  };
  std::thread first(crash);
  std::thread second(crash);
  first.join();
  second.join();
}

// The editor's guard around its message loop: it reports, then handles.
void guardedThenAgain() {
  os::runGuarded([](void*) { probeNullRead(); }, nullptr,
                 [](os::ExceptionPointers* pointers, void*) {
                   Vendrak_ReportException(pointers, "Main Thread");
                   return os::kExecuteHandler;
                 },
                 nullptr);
  probeNullRead();  // the second crash writes nothing
}

#ifdef CRASHPROBE_OWN_MALLOC
extern "C" __attribute__((noinline)) void probeCrashInMalloc() {
  g_crashInMalloc = true;
  g_result = static_cast<double>(reinterpret_cast<uintptr_t>(malloc(64)));
}
#endif

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Vendrak_SetProductInfo(nullptr, nullptr, nullptr);
  Vendrak_InitLibrary(INIT_NO_UI_THREAD);
  const char* scenario = argv[1];
  struct {
    const char* name;
    void (*run)();
  } const scenarios[] = {
      {"nullread", probeNullRead},
      {"readonlywrite", probeReadOnlyWrite},
      {"nullcall", probeNullCall},
      {"breakpoint", probeBreakpoint},
      {"floatdivide", probeFloatDivide},
      {"uncaught", probeUncaught},
      {"reportfault", probeFaultInReport},
      {"twothreads", twoThreads},
      {"guarded", guardedThenAgain},
      {"fatal", probeFatal},
      {"overflow", [] { g_result = probeRecurse(0); }},
#ifdef CRASHPROBE_OWN_MALLOC
      {"inmalloc", probeCrashInMalloc},
#endif
  };
  for (const auto& s : scenarios) {
    if (strcmp(s.name, scenario) == 0) {
      s.run();
      return 0;
    }
  }
  return 2;
}
