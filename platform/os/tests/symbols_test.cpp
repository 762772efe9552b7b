/*
 * Tests the process's own view of its code. findModule, moduleBuildId and forEachModule locate
 * loaded images and their build ids. Two stack walkers must agree on caller frames. symbolName and
 * sourceLine turn addresses into names and source lines, and demangle works into fixed buffers.
 * Functions defined here, called through a chain of known depth, supply the addresses to check.
 */
#include "platform/os/symbols.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/os/faults.h"
#include "testsupport/command.h"

namespace {

using testsupport::commandOutput;

std::string selfPath() {
  char path[1024] = {};
  // readlink does not add a NUL, so the string is built from the returned length. One byte is kept
  // spare, and failure gives an empty path.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

TEST(Symbols, ModuleOfOwnCodeIsThisProgramWithItsBuildId) {
  os::ModuleInfo module;
  // The address of a function in this program must fall inside the executable's own module.
  ASSERT_TRUE(os::findModule(reinterpret_cast<uint64_t>(&selfPath), module));
  EXPECT_EQ(module.path, selfPath());
  EXPECT_LE(module.base, reinterpret_cast<uint64_t>(&selfPath));

  char buildId[80];
  ASSERT_GT(os::moduleBuildId(module.base, buildId, sizeof(buildId)), 0u);
  // The linker's note, as readelf shows it.
  const std::string notes = commandOutput("readelf -n '" + selfPath() + "'");
  // readelf -n prints the build-id note as "Build ID: <hex>", which must equal the id returned. An
  // 8-byte buffer is too small for that hex, so the call must return 0.
  EXPECT_NE(notes.find(std::string("Build ID: ") + buildId), std::string::npos) << notes;
  // Too small a buffer gives nothing rather than a cut id.
  EXPECT_EQ(os::moduleBuildId(module.base, buildId, 8), 0u);
}

TEST(Symbols, AddressesOutsideModulesAndHeadersAreRefused) {
  os::ModuleInfo module;
  // Addresses 0 and 16 lie in no loaded module.
  EXPECT_FALSE(os::findModule(0, module));
  EXPECT_FALSE(os::findModule(16, module));
  char buildId[80];
  EXPECT_EQ(os::moduleBuildId(0, buildId, sizeof(buildId)), 0u);
  int notElf = 0;
  // A stack variable is readable memory but not an ELF header, so no build id comes from it.
  EXPECT_EQ(os::moduleBuildId(reinterpret_cast<uint64_t>(&notElf), buildId, sizeof(buildId)), 0u);
}

TEST(Symbols, ModuleListHoldsTheRuntimeLibraries) {
  int modules = 0;
  bool sawLibc = false;
  // The callback must be a plain function pointer, so the lambda captures nothing and the counters
  // travel through this void* argument.
  std::pair<int*, bool*> state(&modules, &sawLibc);
  os::forEachModule(
      [](const os::ModuleInfo& m, void* arg) {
        auto* state = static_cast<std::pair<int*, bool*>*>(arg);
        ++*state->first;
        if (strstr(m.path, "libc.so")) *state->second = true;
        EXPECT_LT(m.base, m.end);
        // The test expects more than two modules, which needs the enumeration to go on past the
        // first callback.
        return true;
      },
      &state);
  EXPECT_GT(modules, 2);
  EXPECT_TRUE(sawLibc);
}

constexpr int kMaxFrames = 16;

// Results of both walks. Each address has an "anchor": the stack slot where that return address
// was stored. heldAtAnchor is read before walkBoth returns, while those slots are still valid.
struct Walks {
  uint64_t unwound[kMaxFrames] = {};
  uint64_t unwoundAnchors[kMaxFrames] = {};
  int unwoundCount = 0;
  uint64_t chained[kMaxFrames] = {};
  uint64_t chainedAnchors[kMaxFrames] = {};
  int chainedCount = 0;
  uint64_t heldAtAnchor[kMaxFrames] = {};  // read while the frames were live
};

// Two plain frames above a leaf, so walks have known callers to find (no
// clones: their names are checked).
using Leaf = void (*)(void* state);
// noipa stops inlining and cloning, so middle keeps its own frame and exact name. The empty asm
// after the call stops it from becoming a tail jump that would drop the frame.
__attribute__((noipa)) void middle(Leaf leaf, void* state) {
  leaf(state);
  asm volatile("" ::: "memory");
}
__attribute__((noipa)) void outer(Leaf leaf, void* state) {
  middle(leaf, state);
  asm volatile("" ::: "memory");
}

__attribute__((noinline)) void walkBoth(void* state) {
  Walks& w = *static_cast<Walks*>(state);
  // With no context and a skip of 0, the unwinder starts in walkBoth itself, so entry 0 is an
  // address inside this function.
  w.unwoundCount = os::walkStackUnwind(nullptr, 0, w.unwound, w.unwoundAnchors, kMaxFrames);
  uint64_t sp = 0;
  // Reads rsp directly, so this walk is tied to x86-64.
  asm volatile("mov %%rsp, %0" : "=r"(sp));
  const auto fp = reinterpret_cast<uint64_t>(__builtin_frame_address(0));
  // fp starts the chain and sp is the lower bound. 0x1234 is reported as frame 0 with anchor 0,
  // and the real callers follow from frame 1.
  w.chainedCount =
      os::walkStackFramePointers(fp, sp, 0x1234, 0, w.chained, w.chainedAnchors, kMaxFrames);
  // Starts at 1 because frame 0 has no stack slot. Each anchor is read as one 8-byte word.
  for (int k = 1; k < w.chainedCount; ++k) {
    os::readMemory(w.chainedAnchors[k], &w.heldAtAnchor[k], sizeof(uint64_t));
  }
  asm volatile("" ::: "memory");
}

TEST(Symbols, UnwinderAndFramePointerWalkAgree) {
  Walks w;
  outer(walkBoth, &w);
  ASSERT_GE(w.unwoundCount, 4);
  ASSERT_GE(w.chainedCount, 4);
  // Unwinder: [in walkBoth, into middle, into outer, into the test]; frame pointers:
  // [given ip, into middle, into outer, into the test].
  EXPECT_EQ(w.chained[0], 0x1234u);
  // Frames 1 to 3 must match in both walks. Frame 0 differs by design: an address in walkBoth
  // versus the given 0x1234.
  EXPECT_EQ(w.chainedAnchors[0], 0u);
  for (int k = 1; k < 4; ++k) {
    EXPECT_EQ(w.unwound[k], w.chained[k]) << "frame " << k;
    EXPECT_EQ(w.unwoundAnchors[k], w.chainedAnchors[k]) << "frame " << k;
    EXPECT_EQ(w.heldAtAnchor[k], w.chained[k]) << "the anchor holds the return address";
  }
  os::SymbolInfo symbol;
  ASSERT_TRUE(os::symbolName(w.unwound[1], symbol));
  // The displacement is positive because a return address points past the call instruction, beyond
  // the start of middle.
  EXPECT_STREQ(symbol.name, "(anonymous namespace)::middle(void (*)(void*), void*)");
  EXPECT_GT(symbol.displacement, 0u);
  ASSERT_TRUE(os::symbolName(w.unwound[2], symbol));
  EXPECT_NE(strstr(symbol.name, "outer"), nullptr);
}

struct LimitedWalk {
  uint64_t frames[2] = {};
  int skippedOne = 0;
  int belowStackPointer = 0;
};

__attribute__((noinline)) void walkLimited(void* state) {
  LimitedWalk& w = *static_cast<LimitedWalk*>(state);
  uint64_t sp = 0;
  asm volatile("mov %%rsp, %0" : "=r"(sp));
  const auto fp = reinterpret_cast<uint64_t>(__builtin_frame_address(0));
  // A skip of 1 drops the given 0x1234, and the limit of 2 keeps the frames into middle and into
  // outer. The expected result is 2.
  w.skippedOne = os::walkStackFramePointers(fp, sp, 0x1234, 1, w.frames, nullptr, 2);
  // A frame pointer below the stack pointer ends the walk at the first frame.
  uint64_t only[2];
  // A starting frame pointer below sp is rejected, so only the given ip is returned.
  w.belowStackPointer = os::walkStackFramePointers(sp - 64, sp, 0x1234, 0, only, nullptr, 2);
  asm volatile("" ::: "memory");
}

TEST(Symbols, FramePointerWalkHonoursSkipAndLimit) {
  LimitedWalk w;
  outer(walkLimited, &w);
  EXPECT_EQ(w.skippedOne, 2);
  EXPECT_NE(w.frames[0], 0x1234u);
  os::SymbolInfo symbol;
  ASSERT_TRUE(os::symbolName(w.frames[1], symbol));
  EXPECT_NE(strstr(symbol.name, "outer("), nullptr) << symbol.name;
  EXPECT_EQ(w.belowStackPointer, 1);
}

TEST(Symbols, SourceLineNamesThisFile) {
  os::SourceLine source;
  // An address a few bytes into walkBoth must map to a line of this file. Address 16 maps to none.
  ASSERT_TRUE(os::sourceLine(reinterpret_cast<uint64_t>(&walkBoth) + 4, source));
  EXPECT_NE(strstr(source.file, "symbols_test.cpp"), nullptr) << source.file;
  EXPECT_GT(source.line, 0);
  EXPECT_FALSE(os::sourceLine(16, source));
}

// libunwind exports the C++ unwinding entry points too; exceptions must still go
// through the compiler's runtime, whatever the link order of a program.
TEST(Symbols, CppExceptionsUnwindWithTheCompilersRuntime) {
  // RTLD_DEFAULT returns the first definition in global lookup order, and dladdr names the library
  // that holds it.
  Dl_info info;
  void* raise = dlsym(RTLD_DEFAULT, "_Unwind_RaiseException");
  ASSERT_NE(raise, nullptr);
  ASSERT_NE(dladdr(raise, &info), 0);
  EXPECT_EQ(strstr(info.dli_fname, "libunwind"), nullptr) << info.dli_fname;
  // The sanitizers put their own interceptor first and pass the call on.
  const bool intercepted = strstr(info.dli_fname, "libasan") || strstr(info.dli_fname, "libtsan");
  // Under a sanitizer the first definition is the interceptor, so the libgcc_s check only applies
  // without one.
  if (!intercepted) {
    EXPECT_NE(strstr(info.dli_fname, "libgcc_s"), nullptr) << info.dli_fname;
  }
}

TEST(Symbols, DemangleCutsLongNamesToTheBuffer) {
  char out[16];
  // "foo::bar()" is 10 characters and fits in 16.
  EXPECT_TRUE(os::demangle("_ZN3foo3barEv", out, sizeof(out)));
  EXPECT_STREQ(out, "foo::bar()");
  EXPECT_TRUE(os::demangle("_ZN25averyveryveryverylongname3barEv", out, sizeof(out)));
  // The long name is cut to 15 characters plus the NUL.
  EXPECT_EQ(strlen(out), sizeof(out) - 1);
  // "main" is not a mangled name. The call reports false but still copies the input into out.
  EXPECT_FALSE(os::demangle("main", out, sizeof(out)));
  EXPECT_STREQ(out, "main");
}

}  // namespace
