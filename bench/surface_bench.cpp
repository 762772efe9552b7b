// Sprite drawing against the plain copy of the same bytes: a batch of 32 x 32
// run-length (form 1) frames drawn into a screen-sized Surface, some of them
// across its clip edges, and clipped Surface copies, each timed beside memcpy of
// the bytes that land. The counters carry our time as a multiple of memcpy's.
#include "engine/gafframe.h"
#include "engine/surface.h"

#include <benchmark/benchmark.h>

#include "bench/benchsupport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

using bench::seconds;

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kFrameSize = 32;
constexpr int kFramesPerBatch = 256;
constexpr uint8_t kKey = 0;

// A sprite-like frame: a rounded body with runs of equal colour, noise and a
// transparent border, packed in form 1.
struct PackedFrame {
  std::vector<uint8_t> data;
  GafFrame frame;
};

PackedFrame makeFrame() {
  std::mt19937 random(12);
  std::vector<uint8_t> raw(kFrameSize * kFrameSize, kKey);
  for (int y = 0; y < kFrameSize; ++y)
    for (int x = 0; x < kFrameSize; ++x) {
      const int dx = x - 16, dy = y - 16;
      if (dx * dx + dy * dy < 15 * 15)
        raw[y * kFrameSize + x] =
            random() % 4 == 0 ? uint8_t(random() % 200 + 1) : uint8_t(40 + y / 4);
    }
  GafFrame source;
  source.width = source.height = kFrameSize;
  source.transparentIndex = kKey;
  source.data = raw.data();
  source.dataSize = raw.size();
  PackedFrame packed;
  packed.data.resize(GafFrame::Compress(nullptr, source));
  GafFrame::Compress(packed.data.data(), source);
  packed.frame = source;
  packed.frame.compression = GafFrame::kRunLength;
  packed.frame.data = packed.data.data();
  packed.frame.dataSize = packed.data.size();
  return packed;
}

// Positions across the screen; every eighth one straddles a clip edge.
std::vector<std::pair<int, int>> positions() {
  std::mt19937 random(3);
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < kFramesPerBatch; ++i) {
    if (i % 8 == 0)
      out.emplace_back(-16, int(random() % (kScreenHeight - kFrameSize)));
    else
      out.emplace_back(int(random() % (kScreenWidth - kFrameSize)),
                       int(random() % (kScreenHeight - kFrameSize)));
  }
  return out;
}

void BM_DrawPackedFrames(benchmark::State& state) {
  PackedFrame packed = makeFrame();
  const auto places = positions();
  std::vector<uint8_t> screen(kScreenWidth * kScreenHeight);
  Surface surface;
  Surface::Attach(surface, kScreenWidth, kScreenHeight, kScreenWidth, screen.data());
  std::vector<uint8_t> rows(kFrameSize * kFrameSize, 7);
  double oursTime = 0, memcpyTime = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (const auto& [x, y] : places) GafFrame::Draw(surface, packed.frame, x, y, 0);
    auto t1 = std::chrono::steady_clock::now();
    for (const auto& [x, y] : places)
      for (int row = 0; row < kFrameSize; ++row)
        std::memcpy(screen.data() + (y + row) * kScreenWidth + std::max(x, 0),
                    rows.data() + row * kFrameSize, size_t(kFrameSize - std::max(-x, 0)));
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(screen.data());
    oursTime += seconds(t1 - t0);
    memcpyTime += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0));
  }
  state.counters["time_vs_memcpy"] = oursTime / memcpyTime;
  state.counters["frames_per_s"] = double(kFramesPerBatch) * double(state.iterations()) / oursTime;
}

void BM_ClippedBlit(benchmark::State& state) {
  const int size = int(state.range(0));
  std::vector<uint8_t> screen(kScreenWidth * kScreenHeight), sprite(size * size, 5);
  Surface dst, src;
  Surface::Attach(dst, kScreenWidth, kScreenHeight, kScreenWidth, screen.data());
  Surface::Attach(src, size, size, uint32_t(size), sprite.data());
  // Half of the source hangs over the right edge.
  const int x = kScreenWidth - size / 2, y = 10;
  const int copied = size / 2;
  double oursTime = 0, memcpyTime = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 64; ++i) Surface::Blit(dst, src, x, y + i);
    auto t1 = std::chrono::steady_clock::now();
    for (int i = 0; i < 64; ++i)
      for (int row = 0; row < size; ++row)
        std::memcpy(screen.data() + (y + i + row) * kScreenWidth + x, sprite.data() + row * size,
                    size_t(copied));
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(screen.data());
    oursTime += seconds(t1 - t0);
    memcpyTime += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0));
  }
  state.counters["time_vs_memcpy"] = oursTime / memcpyTime;
}

}  // namespace

BENCHMARK(BM_DrawPackedFrames)->UseManualTime();
BENCHMARK(BM_ClippedBlit)->Arg(32)->Arg(256)->UseManualTime();

BENCHMARK_MAIN();
