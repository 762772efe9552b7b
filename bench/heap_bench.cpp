// Normal-mode allocate/free of mixed small sizes through the support heap,
// against the runtime's malloc/free doing the same work, with 1 and 4
// threads. The ratio counter is our time over malloc's (goal: at most 1.5
// single-threaded).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>

#include "support/heap.h"

namespace {

constexpr int kSlots = 64;
constexpr int kOperations = 1024;
constexpr size_t kSizes[] = {8, 16, 24, 32, 48, 64, 96, 128, 200, 256, 384, 512};

std::mutex g_referenceLock;
std::map<int, double> g_referenceSeconds;  // per iteration, by thread count

struct Runtime {
  static void* allocate(size_t size) { return std::malloc(size); }
  static void release(void* block) { std::free(block); }
};

struct SupportHeap {
  static void* allocate(size_t size) { return Vendrak_Malloc(size); }
  static void release(void* block) { Vendrak_Free(block); }
};

// A slot table churned in a fixed pseudo-random order: each operation frees a
// live slot or fills an empty one, so blocks live for varying spans.
template <typename Heap>
double churn(benchmark::State& state) {
  void* slots[kSlots] = {};
  uint32_t seed = 12345u + static_cast<uint32_t>(state.thread_index());
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int op = 0; op < kOperations; ++op) {
      seed = seed * 1103515245u + 12345u;
      void*& slot = slots[(seed >> 8) % kSlots];
      if (slot != nullptr) {
        Heap::release(slot);
        slot = nullptr;
      } else {
        slot = Heap::allocate(kSizes[(seed >> 16) % std::size(kSizes)]);
        benchmark::DoNotOptimize(slot);
      }
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (void* slot : slots) Heap::release(slot);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kOperations);
  return seconds / static_cast<double>(state.iterations());
}

void BM_RuntimeMalloc(benchmark::State& state) {
  const double perIteration = churn<Runtime>(state);
  if (state.thread_index() == 0) {
    std::lock_guard guard(g_referenceLock);
    g_referenceSeconds[state.threads()] = perIteration;
  }
}

void BM_SupportHeap(benchmark::State& state) {
  const double perIteration = churn<SupportHeap>(state);
  if (state.thread_index() == 0) {
    std::lock_guard guard(g_referenceLock);
    const double reference = g_referenceSeconds[state.threads()];
    if (reference > 0) state.counters["ratio_to_malloc"] = perIteration / reference;
  }
}

BENCHMARK(BM_RuntimeMalloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_SupportHeap)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
