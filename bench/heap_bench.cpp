// Normal-mode allocate/free of mixed small sizes through the support heap,
// against the runtime's malloc/free doing the same work, with 1 and 4
// threads. The ratio counter is our time over malloc's, interleaved by thread
// time (goal: at most 1.3 single-threaded, in every round).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "bench/benchsupport.h"

#include "support/heap.h"

namespace {

constexpr int kSlots = 64;
constexpr int kOperations = 1024;
constexpr size_t kSizes[] = {8, 16, 24, 32, 48, 64, 96, 128, 200, 256, 384, 512};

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
struct Churn {
  explicit Churn(uint32_t seed) : seed(seed) {}
  ~Churn() {
    for (void* slot : slots) Heap::release(slot);
  }
  void run() {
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

  void* slots[kSlots] = {};
  uint32_t seed;
};

// One thread: the support heap and malloc interleaved, by thread time.
void BM_SupportHeapVsMalloc(benchmark::State& state) {
  Churn<SupportHeap> ours(12345u);
  Churn<Runtime> theirs(12345u);
  bench::compareInterleaved(
      state, "ratio_to_malloc",
      [&] {
        for (int i = 0; i < 16; ++i) ours.run();
      },
      [&] {
        for (int i = 0; i < 16; ++i) theirs.run();
      });
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kOperations * 16);
}

// Four threads churning at once, each its own table: what the heap's lock costs
// under contention (wall time per thread; no reference).
void BM_SupportHeapContended(benchmark::State& state) {
  Churn<SupportHeap> ours(12345u + static_cast<uint32_t>(state.thread_index()));
  for (auto _ : state) ours.run();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kOperations);
}

void BM_MallocContended(benchmark::State& state) {
  Churn<Runtime> theirs(12345u + static_cast<uint32_t>(state.thread_index()));
  for (auto _ : state) theirs.run();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kOperations);
}

BENCHMARK(BM_SupportHeapVsMalloc)->UseManualTime()->Apply(bench::rounds);
BENCHMARK(BM_MallocContended)->Threads(4)->UseRealTime();
BENCHMARK(BM_SupportHeapContended)->Threads(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
