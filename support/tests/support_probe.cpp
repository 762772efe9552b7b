// A small program the support tests start with chosen command lines: the
// library reads its switches once per process from the real command line, so
// every switch combination needs a process of its own.
//
// Usage: support_probe <output file> <scenario> [switches...]
// The scenario writes "key=value" lines to the output file; scenarios that are
// meant to die do so by the signal under test.

#include <sys/resource.h>

#include <cfenv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/debugoutput.h"
#include "support/heap.h"

namespace {

FILE* g_out = nullptr;

void put(const char* key, unsigned long long value) {
  std::fprintf(g_out, "%s=%llu\n", key, value);
}
void putText(const char* key, const char* text) {
  std::fprintf(g_out, "%s=%s\n", key, text);
}
void flush() {
  std::fflush(g_out);
}

uintptr_t address(const void* p) {
  return reinterpret_cast<uintptr_t>(p);
}

void options() {
  put("fussy", Vendrak_IsMemFussy());
  put("fill", Vendrak_IsMemSet());
  put("value", Vendrak_GetMemSetValue());
  put("backalign", Vendrak_IsBackAlign());
  put("protection", Vendrak_IsBlockProtection());
}

void fill() {
  auto* block = static_cast<unsigned char*>(Vendrak_Malloc(6));
  std::string hex;
  char byte[4];
  for (int i = 0; i < 6; ++i) {
    std::snprintf(byte, sizeof byte, "%02X", block[i]);
    hex += byte;
  }
  putText("bytes", hex.c_str());
  put("near", Vendrak_IsNearFillPattern(0xEFDEADBE + 2, 3));
  put("far", Vendrak_IsNearFillPattern(0x12345678, 3));
  Vendrak_Free(block);
}

void placement() {
  auto* block = static_cast<unsigned char*>(Vendrak_Malloc(10));
  put("offset", address(block) % 4096);
  bool slackFilled = true;
  const unsigned char* slack = Vendrak_IsBackAlign() ? block - 4086 : block + 10;
  for (int i = 0; i < 4086; ++i) slackFilled = slackFilled && slack[i] == 0xCC;
  put("slack", slackFilled);
  put("size", Vendrak_MemSize(block));
  put("inner", Vendrak_MemSize(block + 1));
  void* empty = Vendrak_Malloc(0);
  put("emptyoffset", address(empty) % 4096);
  VendrakMemoryStats stats = Vendrak_GetMemoryStats();
  put("pagebytes", stats.currentPageBytes);
  Vendrak_Free(empty);
  Vendrak_Free(block);
  stats = Vendrak_GetMemoryStats();
  put("pagebytesafter", stats.currentPageBytes);
  put("blocksafter", stats.currentBlocks);
}

void overrun() {
  auto* block = static_cast<volatile unsigned char*>(Vendrak_Malloc(10));
  flush();
  put("after", block[10]);
}

void useAfterFree() {
  auto* block = static_cast<volatile unsigned char*>(Vendrak_Malloc(100));
  Vendrak_Free(const_cast<unsigned char*>(block));
  flush();
  put("freed", block[0]);
}

void damagedSlack() {
  auto* block = static_cast<unsigned char*>(Vendrak_Malloc(10));
  block[10 + 5] = 0;  // behind a front-aligned block
  put("freeing", 1);
  flush();
  Vendrak_Free(block);
  put("freed", 1);
}

void reuse() {
  // 16 MB blocks take 32 MB spans, so the walk passes the highest free range
  // well within the first gigabyte of reservations.
  const uint32_t wrapsBefore = Vendrak_GetMemoryStats().nextLocationWraps;
  void* first = Vendrak_Malloc(16 << 20);
  Vendrak_Free(first);
  void* second = Vendrak_Malloc(16 << 20);
  put("different", first != second);
  Vendrak_Free(second);
  for (int i = 0; i < 100; ++i) Vendrak_Free(Vendrak_Malloc(16 << 20));
  put("wrapped", Vendrak_GetMemoryStats().nextLocationWraps > wrapsBefore);
}

void large() {
  // Spans beyond the default region make the allocator reserve regions sized
  // after them: twice the span below 1 GB, the span itself above.
  for (size_t size : {size_t{200} << 20, VENDRAK_MAX_BLOCK_SIZE}) {
    auto* block = static_cast<unsigned char*>(Vendrak_Malloc(size));
    const std::string key = std::to_string(size >> 20);
    put(("allocated" + key).c_str(), block != nullptr);
    if (block == nullptr) continue;
    block[0] = 1;
    block[size - 1] = 2;
    put(("size" + key).c_str(), Vendrak_MemSize(block));
    put(("pagebytes" + key).c_str(), Vendrak_GetMemoryStats().currentPageBytes);
    Vendrak_Free(block);
  }
}

void parallel() {
  // Threads allocating, resizing, writing and freeing page blocks side by side.
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      unsigned char* slots[16] = {};
      for (unsigned i = 0; i < 400; ++i) {
        unsigned char*& slot = slots[(i * 7 + t) % 16];
        const size_t size = 1 + (i * 37 + t) % 6000;
        slot = static_cast<unsigned char*>(slot == nullptr || i % 3 == 0
                                               ? Vendrak_Realloc(slot, size)
                                               : (Vendrak_Free(slot), nullptr));
        if (slot != nullptr) std::memset(slot, static_cast<int>(t), size);
      }
      for (unsigned char* slot : slots) Vendrak_Free(slot);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const VendrakMemoryStats stats = Vendrak_GetMemoryStats();
  put("blocks", stats.currentBlocks);
  put("bytes", stats.currentBytes);
  put("pagebytes", stats.currentPageBytes);
}

void describe() {
  auto* block = static_cast<char*>(Vendrak_Malloc(100));
  char text[256];
  put("inside", Vendrak_DescribeBlock(block + 50, text, sizeof text) > 0);
  putText("text", text);
  put("outside", Vendrak_DescribeBlock(block + 100, text, sizeof text));
  putText("outsidetext", text);
  Vendrak_Free(block);
  put("freedhit", Vendrak_DescribeFreedBlocks(block + 99, text, sizeof text));
  putText("freedtext", text);
  put("freedmiss", Vendrak_DescribeFreedBlocks(block + 100, text, sizeof text));
}

void history() {
  // The history keeps the last 8192 frees; the next free takes the oldest slot.
  char text[256];
  void* first = Vendrak_Malloc(100);
  Vendrak_Free(first);
  void* last = nullptr;
  for (int i = 0; i < 8191; ++i) {
    last = Vendrak_Malloc(100);
    Vendrak_Free(last);
  }
  put("firstkept", Vendrak_DescribeFreedBlocks(first, text, sizeof text));
  void* next = Vendrak_Malloc(100);
  Vendrak_Free(next);
  put("firstdropped", !Vendrak_DescribeFreedBlocks(first, text, sizeof text));
  put("lastkept", Vendrak_DescribeFreedBlocks(last, text, sizeof text));
  put("nextkept", Vendrak_DescribeFreedBlocks(next, text, sizeof text));
}

void protect() {
  auto* block = static_cast<char*>(Vendrak_Malloc(100));
  Vendrak_ProtectBlock(block);
  put("reading", block[0] == 0 || block[0] != 0);
  flush();
  block[0] = 1;
  put("written", 1);
  Vendrak_UnprotectBlock(block);
  Vendrak_Free(block);
}

void outOfMemory() {
  // The address-space limit makes the runtime heap fail; the callback runs
  // until it uninstalls itself.
  static int calls = 0;
  rlimit limit{256u << 20, 256u << 20};
  setrlimit(RLIMIT_AS, &limit);
  Vendrak_SetOutOfMemoryCallback([] {
    if (++calls == 3) Vendrak_SetOutOfMemoryCallback(nullptr);
  });
  put("result", Vendrak_Malloc(0x80000000u) != nullptr);
  put("calls", calls);
  void* block = Vendrak_Malloc(100);
  put("resized", Vendrak_Realloc(block, 0x80000000u) != nullptr);
  put("realloccalls", calls);
  Vendrak_Free(block);
}

void fpu() {
  Vendrak_SetFpuMode();
  put("divbyzero", (fegetexcept() & FE_DIVBYZERO) != 0);
  put("invalid", (fegetexcept() & FE_INVALID) != 0);
}

void resize() {
  auto* block = static_cast<char*>(Vendrak_Malloc(5));
  std::memcpy(block, "abcd", 5);
  auto* grown = static_cast<char*>(Vendrak_Realloc(block, 9000));
  putText("copied", grown);
  put("moved", grown != block);
  put("oldsize", Vendrak_MemSize(block));
  put("newsize", Vendrak_MemSize(grown));
  put("toobig", Vendrak_Realloc(grown, 0x80000001u) != nullptr);
  put("kept", Vendrak_MemSize(grown));
  put("freed", Vendrak_Realloc(grown, 0) == nullptr);
  put("blocks", Vendrak_GetMemoryStats().currentBlocks);
}

void preset() {
  put("readbefore", Vendrak_PresetMemFussy());
  put("fussy", Vendrak_IsMemFussy());
  put("readafter", Vendrak_PresetMemFussy());
}

void debugHelper() {
  Vendrak_RunDebugHelper(7, true);
}
void oldDebugHelper() {
  Vendrak_RunDebugHelper(7, false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  g_out = std::fopen(argv[1], "w");
  if (g_out == nullptr) return 2;
  // Scenarios that die on purpose should not leave core files behind.
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  // Faults on purpose must show as the signal, also where a sanitizer would
  // catch them and exit instead.
  std::signal(SIGSEGV, SIG_DFL);
  std::signal(SIGBUS, SIG_DFL);
  const std::map<std::string, void (*)()> scenarios = {
      {"options", options},
      {"fill", fill},
      {"placement", placement},
      {"overrun", overrun},
      {"useafterfree", useAfterFree},
      {"damagedslack", damagedSlack},
      {"reuse", reuse},
      {"describe", describe},
      {"protect", protect},
      {"outofmemory", outOfMemory},
      {"fpu", fpu},
      {"large", large},
      {"history", history},
      {"parallel", parallel},
      {"preset", preset},
      {"resize", resize},
      {"debughelper", debugHelper},
      {"debughelperold", oldDebugHelper},
  };
  auto found = scenarios.find(argv[2]);
  if (found == scenarios.end()) return 2;
  found->second();
  std::fclose(g_out);
  return 0;
}
