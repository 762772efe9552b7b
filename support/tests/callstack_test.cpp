/*
 * Tests the call-stack helpers: argument counts from symbol names, address formatting with module,
 * build id and offset, writers that must stay inside their buffers, the plain list and stack dump
 * layout, stack walking and copying, stack bounds, source path translation and source line lookup.
 * Addresses come from functions in this test binary, whose path selfPath reads from
 * /proc/self/exe, so the expected module text is known. A template instantiated over thirty long
 * type names provides an address whose demangled name is far longer than any buffer used.
 */
#include "support/callstack.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>

namespace {

// readlink adds no terminator, so its returned length builds the string, and a failure gives an
// empty path.
std::string selfPath() {
  char path[1024] = {};
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Commas in the parameter list are counted, and "()" and "(void)" count as zero. "_Draw@12" gives
// 3, while a name with no list or with "@" and no number gives 0. The operator() cases show that
// the call operator's own parentheses are not taken for the list.
TEST(CallStack, ArgumentCountFromTheName) {
  struct Case {
    const char* name;
    int count;
  } const cases[] = {
      {"draw(int, char const*, long)", 3},
      {"draw(int)", 1},
      {"draw()", 0},
      {"draw(void)", 0},
      {"_Draw@12", 3},
      {"main", 0},
      {"_Draw@", 0},
      {"Functor::operator()(int, int) const", 2},
      {"Functor::operator()() const", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(vendrak::argumentCountFromName(c.name), c.count) << c.name;
}

// An address outside any module prints as hex plus "(Unknown)", zero included. One inside this
// binary prints the quoted module path, a 40-hex-digit build id and a hex offset.
TEST(CallStack, FormatAddressNamesModuleBuildIdAndOffset) {
  char text[600];
  Vendrak_FormatAddress(text, sizeof(text), 0x10);
  EXPECT_STREQ(text, "0x10(Unknown)");
  Vendrak_FormatAddress(text, sizeof(text), 0);  // a call through a null pointer
  EXPECT_STREQ(text, "0x0(Unknown)");
  Vendrak_FormatAddress(text, sizeof(text), reinterpret_cast<uint64_t>(&selfPath));
  const std::regex form("0x[0-9a-f]+\\(\"" + selfPath() + "\"\\([0-9a-f]{40}\\)\\+[0-9a-f]+\\)");
  EXPECT_TRUE(std::regex_match(std::string(text), form)) << text;
}

// A function whose name runs to thousands of characters once demangled.
#define LONG_TYPE(n) \
  struct TypeWithAVeryLongNameSoThatTheDemangledFunctionNameGrowsBeyondAnyBuffer##n {}
LONG_TYPE(0);
LONG_TYPE(1);
LONG_TYPE(2);
LONG_TYPE(3);
LONG_TYPE(4);
LONG_TYPE(5);
LONG_TYPE(6);
LONG_TYPE(7);
LONG_TYPE(8);
LONG_TYPE(9);

#define T(n) TypeWithAVeryLongNameSoThatTheDemangledFunctionNameGrowsBeyondAnyBuffer##n

template <class... Types>
__attribute__((noinline)) uint64_t longNamedFunction() {
  // The empty asm with a memory clobber keeps the body from being folded away, so each
  // instantiation stays a real function.
  asm volatile("" ::: "memory");
  return reinterpret_cast<uint64_t>(__builtin_return_address(0));
}

uint64_t longNamedAddress() {
  using F = uint64_t (*)();
  F f = &longNamedFunction<T(0), T(1), T(2), T(3), T(4), T(5), T(6), T(7), T(8), T(9), T(0), T(1),
                           T(2), T(3), T(4), T(5), T(6), T(7), T(8), T(9), T(0), T(1), T(2), T(3),
                           T(4), T(5), T(6), T(7), T(8), T(9)>;
  // The +1 puts the address one byte inside the function rather than at its first byte.
  return reinterpret_cast<uint64_t>(f) + 1;
}

// Each buffer is filled with '#' and has 16 guard bytes past its size. The written length must be
// below the size and equal strlen, and the guard bytes must stay untouched after both the dump
// writer and FormatAddress. Sizes 1 and 2 leave room for little beyond the terminator.
TEST(CallStack, WritersNeverPassTheirBuffer) {
  const uint64_t frames[] = {longNamedAddress(), longNamedAddress(), 0x10,
                             reinterpret_cast<uint64_t>(&selfPath)};
  const uint64_t anchors[] = {0, 0, 0, 0};
  const uint64_t words[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (size_t size : {1u, 2u, 60u, 201u, 250u, 801u, 1200u, 2500u, 5000u, 20000u}) {
    auto buffer = std::make_unique<char[]>(size + 16);
    memset(buffer.get(), '#', size + 16);
    const size_t length =
        Vendrak_WriteStackDump(buffer.get(), size, 4, frames, 0x1000, 10, words, anchors);
    EXPECT_LT(length, size);
    EXPECT_EQ(strlen(buffer.get()), length) << size;
    for (size_t k = size; k < size + 16; ++k) ASSERT_EQ(buffer[k], '#') << "past " << size;
    char address[40];
    Vendrak_FormatAddress(buffer.get(), size, frames[0]);
    for (size_t k = size; k < size + 16; ++k) ASSERT_EQ(buffer[k], '#') << "past " << size;
    Vendrak_FormatAddress(address, sizeof(address), frames[0]);
  }
  // With room enough, the translated list names the long function (cut to fit).
  auto text = std::make_unique<char[]>(20000);
  Vendrak_WriteCallStack(text.get(), 20000, 8, 4, frames, anchors, true);
  EXPECT_NE(strstr(text.get(), "Call stack (runtime translated):\n"), nullptr);
  EXPECT_NE(strstr(text.get(), "longNamedFunction<"), nullptr);
}

// Frames print 8 to a line, so 10 frames take two lines. The dump prints 8 words per line, each
// line labelled with its address, so the ninth word begins a line at 0x1000 + 8 * 8 = 0x1040.
TEST(CallStack, PlainListLayoutAndStackDump) {
  uint64_t frames[10];
  for (int k = 0; k < 10; ++k) frames[k] = 0x10 + k;
  const uint64_t words[] = {0xA, 0xB, 0xC, 0xD, 0xE, 0xF, 0x10, 0x11, 0x12};
  char text[4000];
  // The translated list needs 800 bytes of room: at this size only the plain one fits.
  Vendrak_WriteStackDump(text, 1150, 10, frames, 0x1000, 9, words, nullptr);
  const std::string dump = text;
  EXPECT_EQ(dump.rfind("Call stack:\n0x10(Unknown) 0x11(Unknown) 0x12(Unknown) 0x13(Unknown) "
                       "0x14(Unknown) 0x15(Unknown) 0x16(Unknown) 0x17(Unknown)\n"
                       "0x18(Unknown) 0x19(Unknown)\n\n",
                       0),
            0u)
      << dump;
  EXPECT_NE(dump.find("Stack dump:\n0000000000001000: 000000000000000A 000000000000000B "
                      "000000000000000C 000000000000000D 000000000000000E 000000000000000F "
                      "0000000000000010 0000000000000011\n0000000000001040: 0000000000000012\n"),
            std::string::npos)
      << dump;
}

// Kept out of line so the frame address is this function's own, and the test body shows up among
// the callers that are recorded.
__attribute__((noinline)) int walkHere(uint64_t* frames, int* count, uint64_t* words,
                                       int* wordCount) {
  const uint64_t sp = Vendrak_GetStackPointer();
  return Vendrak_WalkStack(reinterpret_cast<uint64_t>(__builtin_frame_address(0)), sp, 0, 0, frames,
                           8, count, words, 16, wordCount, nullptr);
}

// Words are first set to 0xFF so that zeros show what the walk wrote. Starting 16 bytes below the
// stack base leaves room for 16 / 8 = 2 words, so onlyFew is 2 and word 2 is zero. A zero stack
// pointer copies nothing and returns 0.
TEST(CallStack, WalkStackRecordsCallersAndCopiesTheStack) {
  uint64_t frames[8] = {};
  uint64_t words[16];
  memset(words, 0xFF, sizeof(words));
  int count = 0;
  int wordCount = 0;
  EXPECT_EQ(walkHere(frames, &count, words, &wordCount), 16);
  EXPECT_EQ(wordCount, 16);
  ASSERT_GE(count, 2);
  char text[600];
  Vendrak_FormatAddress(text, sizeof(text), frames[0]);
  EXPECT_NE(strstr(text, selfPath().c_str()), nullptr) << text;

  // Only words that lie on the stack are copied; the rest are zero.
  int onlyFew = 0;
  Vendrak_WalkStack(0, Vendrak_GetStackBase() - 16, 0, 0, frames, 8, &count, words, 16, &onlyFew,
                    nullptr);
  EXPECT_EQ(onlyFew, 2);
  EXPECT_EQ(words[2], 0u);
  EXPECT_EQ(Vendrak_WalkStack(0, 0, 0, 0, frames, 8, &count, words, 16, &onlyFew, nullptr), 0);
}

// A local lies on the stack and heap memory does not, and the base is above the current pointer. A
// bare header name resolves to the C++ include folder, while unknown names, absolute paths and
// backslash paths come back unchanged.
TEST(CallStack, StackBoundsAndSourcePaths) {
  int local = 0;
  EXPECT_FALSE(Vendrak_IsOutsideStack(reinterpret_cast<uint64_t>(&local), sizeof(local)));
  auto heap = std::make_unique<int>(0);
  EXPECT_TRUE(Vendrak_IsOutsideStack(reinterpret_cast<uint64_t>(heap.get()), sizeof(int)));
  EXPECT_GT(Vendrak_GetStackBase(), Vendrak_GetStackPointer());

  char out[300];
  Vendrak_TranslateSourcePath(out, sizeof(out), "vector");
  EXPECT_EQ(std::string(out).rfind("/usr/include/c++/"), 0u) << out;
  EXPECT_NE(strstr(out, "/vector"), nullptr);
  for (const char* unchanged : {"no_such_header_here.h", "/src/map.cpp", "src\\map.cpp"}) {
    Vendrak_TranslateSourcePath(out, sizeof(out), unchanged);
    EXPECT_STREQ(out, unchanged);
  }
}

// An address 8 bytes into selfPath must map back to this file. A tiny address has no source line
// and sets a nonzero error.
TEST(CallStack, SourceLinesOfOwnCode) {
  ASSERT_TRUE(Vendrak_HasSourceLines());
  VendrakSourceLine line;
  int error = -1;
  ASSERT_TRUE(Vendrak_GetSourceLine(reinterpret_cast<uint64_t>(&selfPath) + 8, &line, &error));
  EXPECT_NE(strstr(line.fileName, "callstack_test.cpp"), nullptr);
  EXPECT_FALSE(Vendrak_GetSourceLine(0x10, &line, &error));
  EXPECT_NE(error, 0);
}

}  // namespace
