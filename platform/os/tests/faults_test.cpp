/*
 * Exercises the fault-guard layer. runGuarded runs a body under a filter that sees the exception
 * record and thread context of any hardware fault. The filter either takes the fault, so
 * runGuarded returns false, or declines it, so the search goes on to an enclosing guard or to the
 * process-wide unhandled filter. The tests check the record fields for each kind of fault, nested
 * guards, faults raised inside a filter and C++ exceptions leaving a guarded body. Death tests
 * check that the default signal action follows a declining filter. readMemory is checked as a
 * probe that stops at unreadable bytes, and runIsolated as a way to run a body in a copy whose
 * crash or hang leaves the caller running.
 */
#include "platform/os/faults.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Collects what the filters saw. Each recordAndHandle call overwrites record and context, while
// calls keeps counting, so one Seen shared by several guards shows how many filters ran in total.
struct Seen {
  os::ExceptionRecord record;
  os::ThreadContext context;
  int calls = 0;
};

// Copies the record and context by value so the test can check them after runGuarded has returned.
// It then answers kExecuteHandler, so the guard takes the fault and runGuarded returns false.
int recordAndHandle(os::ExceptionPointers* pointers, void* arg) {
  auto& seen = *static_cast<Seen*>(arg);
  seen.record = *pointers->record;
  seen.context = *pointers->context;
  ++seen.calls;
  return os::kExecuteHandler;
}

// Only counts and declines, so the fault goes on to the next enclosing guard.
int passOn(os::ExceptionPointers*, void* arg) {
  ++static_cast<Seen*>(arg)->calls;
  return os::kContinueSearch;
}

// These globals are volatile so the compiler cannot see the zero, the null pointer or the null
// function. It must therefore emit the real load, call and division, and each one faults at run
// time.
volatile int g_zero = 0;
volatile int* volatile g_nullPointer = nullptr;
void (*volatile g_nullFunction)() = nullptr;
// Each test that runs writeReadOnly maps a fresh read-only page here first. The write lands at
// offset 8, and parameters[1] is compared against that address.
char* g_readOnlyPage = nullptr;

// The sanitizer would report these faults itself; here the faults are the point.
#define CRASHES_ON_PURPOSE __attribute__((no_sanitize("undefined")))

CRASHES_ON_PURPOSE void readNull(void*) {
  (void)*g_nullPointer;
}
void writeReadOnly(void*) {
  g_readOnlyPage[8] = 1;
}
void callNull(void*) {
  g_nullFunction();
}
void breakpoint(void*) {
  os::raiseBreakpoint();
}
CRASHES_ON_PURPOSE void divideByZero(void*) {
  g_zero = 10 / g_zero;
}

// One row of the parameterised test. parameterCount is 2 for access violations, whose
// parameters[0] must equal access. The other kinds expect no parameters, and their access value is
// ignored.
struct FaultCase {
  const char* name;
  void (*body)(void*);
  uint32_t code;
  int parameterCount;
  uint64_t access;
};

// Makes gtest name a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const FaultCase& c, std::ostream* out) {
  *out << c.name;
}

class GuardedFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(GuardedFault, ReachesTheGuardWithItsRecord) {
  // The page is mapped afresh for every case because writeReadOnly writes into it and the test
  // unmaps it at the end.
  g_readOnlyPage =
      static_cast<char*>(mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(g_readOnlyPage, MAP_FAILED);
  const FaultCase& c = GetParam();
  Seen seen;
  EXPECT_FALSE(os::runGuarded(c.body, nullptr, recordAndHandle, &seen));
  ASSERT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.record.code, c.code);
  // The faulting address in the record must be the same as the instruction pointer saved in the
  // context.
  EXPECT_EQ(seen.record.address, seen.context.rip);
  ASSERT_EQ(seen.record.parameterCount, static_cast<uint32_t>(c.parameterCount));
  if (c.parameterCount == 2) {
    EXPECT_EQ(seen.record.parameters[0], c.access);
  }
  // Afterwards the thread runs on normally, guards and all.
  EXPECT_FALSE(os::runGuarded(readNull, nullptr, recordAndHandle, &seen));
  // seen is reused, so calls going from 1 to 2 shows that the second guard received its own fault.
  EXPECT_EQ(seen.calls, 2);
  munmap(g_readOnlyPage, 4096);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, GuardedFault,
    ::testing::Values(
        FaultCase{"NullRead", readNull, os::kExceptionAccessViolation, 2, os::kAccessRead},
        FaultCase{"ReadOnlyWrite", writeReadOnly, os::kExceptionAccessViolation, 2,
                  os::kAccessWrite},
        FaultCase{"NullCall", callNull, os::kExceptionAccessViolation, 2, os::kAccessExecute},
        FaultCase{"Breakpoint", breakpoint, os::kExceptionBreakpoint, 0, 0},
        FaultCase{"IntegerDivide", divideByZero, os::kExceptionIntegerDivideByZero, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks that parameters[1] carries the faulting data address. For the write it is the page base
// plus 8. For the null call it is zero, and rip is zero as well because the call itself jumped to
// address 0.
TEST(Faults, RecordDetailsMatchTheFault) {
  Seen seen;
  g_readOnlyPage =
      static_cast<char*>(mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  os::runGuarded(writeReadOnly, nullptr, recordAndHandle, &seen);
  EXPECT_EQ(seen.record.parameters[1], reinterpret_cast<uint64_t>(g_readOnlyPage + 8));
  munmap(g_readOnlyPage, 4096);

  os::runGuarded(callNull, nullptr, recordAndHandle, &seen);
  EXPECT_EQ(seen.context.rip, 0u);
  EXPECT_EQ(seen.record.parameters[1], 0u);

  os::runGuarded(breakpoint, nullptr, recordAndHandle, &seen);
  uint8_t instruction = 0;
  // readMemory returns the number of bytes it read, so 1 means the byte at the reported address
  // could be read.
  ASSERT_EQ(os::readMemory(seen.record.address, &instruction, 1), 1u);
  EXPECT_EQ(instruction, 0xCC);  // the record names the breakpoint itself
}

// Runs an inner guard whose filter declines. The fault must then unwind past this frame to the
// outer guard, so reaching the line after the call means the fault was swallowed.
void nestedBody(void* arg) {
  auto* inner = static_cast<Seen*>(arg);
  os::runGuarded(readNull, nullptr, passOn, inner);
  ADD_FAILURE() << "the outer guard should have taken the fault";
}

TEST(Faults, ContinueSearchReachesTheOuterGuard) {
  Seen inner;
  Seen outer;
  EXPECT_FALSE(os::runGuarded(nestedBody, &inner, recordAndHandle, &outer));
  EXPECT_EQ(inner.calls, 1);
  EXPECT_EQ(outer.calls, 1);
  // An empty body finishes, so runGuarded returns true and the filter is never called. This also
  // shows the outer guard still works after the nested fault.
  EXPECT_TRUE(os::runGuarded([](void*) {}, nullptr, recordAndHandle, &outer));
}

// The inner filter counts itself and then faults. That second fault must skip this guard and reach
// the outer one, rather than re-entering the same filter.
void faultInFilterBody(void* arg) {
  os::runGuarded(
      readNull, arg,
      [](os::ExceptionPointers*, void* seen) {
        ++static_cast<Seen*>(seen)->calls;
        readNull(nullptr);  // a fault inside the filter goes outwards
        return os::kExecuteHandler;
      },
      arg);
}

TEST(Faults, FaultInsideAFilterGoesToTheOuterGuard) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer blocks a fault signal inside its own handler";
#endif
  Seen inner;
  Seen outer;
  EXPECT_FALSE(os::runGuarded(faultInFilterBody, &inner, recordAndHandle, &outer));
  EXPECT_EQ(inner.calls, 1);
  EXPECT_EQ(outer.calls, 1);
}

// An exception thrown through runGuarded must come out unchanged and take the guard with it.
// Afterwards, with no guard and no unhandled filter installed, a null read must kill the
// death-test child.
TEST(Faults, GuardSurvivesACppExceptionLeavingItsBody) {
  Seen seen;
  EXPECT_THROW(
      os::runGuarded([](void*) { throw std::runtime_error("x"); }, nullptr, recordAndHandle, &seen),
      std::runtime_error);
  // A stale guard would jump into a dead frame here.
  EXPECT_DEATH(
      {
        os::setUnhandledExceptionFilter(nullptr);
        readNull(nullptr);
      },
      "");
}

// Maps two pages, fills the first with 'a' and removes all access to the second. A 64-byte read
// that starts 10 bytes before the boundary therefore yields exactly 10 bytes.
TEST(Faults, ReadMemoryStopsAtTheFirstUnreadableByte) {
  const long page = sysconf(_SC_PAGESIZE);
  auto* pages = static_cast<char*>(
      mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  memset(pages, 'a', page);
  mprotect(pages + page, page, PROT_NONE);
  char out[64] = {};
  EXPECT_EQ(os::readMemory(reinterpret_cast<uint64_t>(pages + page - 10), out, sizeof(out)), 10u);
  EXPECT_EQ(out[9], 'a');
  // Address 0 gives 0 bytes. The read near UINT64_MAX would run past the top of the address space,
  // and it also gives 0.
  EXPECT_EQ(os::readMemory(0, out, 8), 0u);
  EXPECT_EQ(os::readMemory(UINT64_MAX - 3, out, 8), 0u);
  munmap(pages, 2 * page);
}

// Hook for the process-wide filter. It prints the record code in eight hex digits with the
// inFaultHandler depth, then declines so the default action follows.
int printCodeFilter(os::ExceptionPointers* pointers) {
  fprintf(stderr, "unhandled %08X at depth %d\n", pointers->record->code, os::inFaultHandler());
  return os::kContinueSearch;
}

TEST(FaultsDeathTest, UnhandledFaultReachesTheFilterThenTheDefaultAction) {
  EXPECT_EXIT(
      {
        os::setUnhandledExceptionFilter(printCodeFilter);
        readNull(nullptr);
      },
      ::testing::KilledBySignal(SIGSEGV), "unhandled C0000005 at depth 1");
}

// Kept out of line so the throw happens inside a real call made from the noexcept lambda.
__attribute__((noinline)) void throwUncaught() {
  throw std::runtime_error("left uncaught");
}

// Throwing out of a noexcept lambda ends the process. The filter must see this as a record with
// its own code, and the exception's message must appear on a later line of the output.
TEST(FaultsDeathTest, UncaughtCppExceptionReachesTheFilter) {
  EXPECT_DEATH(
      {
        os::setUnhandledExceptionFilter(printCodeFilter);
        []() noexcept { throwUncaught(); }();
      },
      "unhandled E06D7363.*\n.*left uncaught");
}

// Each frame holds a 4096-byte volatile buffer, so the stack runs out after few calls. Adding
// pad[0] after the recursive call keeps it from being a tail call.
__attribute__((noinline)) int recurse(int depth) {
  volatile char pad[4096];
  pad[0] = static_cast<char>(depth);
  if (g_zero < 0) return 0;  // never: keeps the recursion unbounded without a warning
  return recurse(depth + 1) + pad[0];
}

// The overflow leaves no stack for the handler. The filter can print only if the handler runs on a
// separate stack, and the child must then die by SIGSEGV.
TEST(FaultsDeathTest, StackOverflowIsReportedOnTheAlternateStack) {
  EXPECT_EXIT(
      {
        os::setUnhandledExceptionFilter(printCodeFilter);
        recurse(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "unhandled C00000FD");
}

// The body runs apart from the caller, so only memory from mapShared carries its result back. The
// last argument bounds the wait, and a body that pauses forever under a bound of 50 exercises the
// hang path.
TEST(Faults, IsolatedRunReturnsThroughSharedMemory) {
  auto* shared = static_cast<int*>(os::mapShared(sizeof(int)));
  ASSERT_NE(shared, nullptr);
  EXPECT_TRUE(os::runIsolated([](void* p) { *static_cast<int*>(p) = 42; }, shared, 5000));
  EXPECT_EQ(*shared, 42);
  // A copy that crashes or hangs is given up; the caller carries on.
  EXPECT_FALSE(os::runIsolated(readNull, nullptr, 5000));
  EXPECT_FALSE(os::runIsolated([](void*) { pause(); }, nullptr, 50));
  os::unmapShared(shared, sizeof(int));
}

}  // namespace
