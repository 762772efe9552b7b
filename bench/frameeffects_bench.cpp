// Frame effects against the plain copy of the same bytes: a 64 x 64 raw frame
// drawn at twice its size, and a batch of 32 x 32 form-1 frames drawn through the
// LIGHT table, each timed beside memcpy of the rows that land. The counters carry
// our time as a multiple of memcpy's.
#include "engine/gafframe.h"
#include "engine/gameapp.h"
#include "engine/surface.h"

#include <benchmark/benchmark.h>

#include "bench/benchsupport.h"

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

using bench::seconds;

// The screen is one byte per pixel, 640 x 480, attached below with a pitch equal to its width, so
// row y starts at byte y * 640.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

// A round sprite body with runs of one colour, noise and a transparent border.
std::vector<uint8_t> spritePixels(int size) {
  // A fixed seed gives every run and both sides the same pixels.
  std::mt19937 random(12);
  std::vector<uint8_t> raw(size_t(size) * size, 0);
  const int half = size / 2;
  // Only pixels strictly inside a circle of radius half - 1 are set; for size 64 that means (x -
  // 32)² + (y - 32)² < 961. One in four gets a value from 1 to 200 and the rest take 80 + y % 30,
  // so each row holds runs of one colour.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if ((x - half) * (x - half) + (y - half) * (y - half) < (half - 1) * (half - 1))
        raw[y * size + x] = random() % 4 == 0 ? uint8_t(random() % 200 + 1) : uint8_t(80 + y % 30);
  return raw;
}

// The frame points into `pixels` without copying, so the vector must outlive every draw.
GafFrame rawFrame(std::vector<uint8_t>& pixels, int size) {
  GafFrame frame;
  frame.width = frame.height = uint16_t(size);
  frame.data = pixels.data();
  frame.dataSize = pixels.size();
  return frame;
}

// Times ours() against reference() and reports the ratio.
template <class Ours, class Reference>
void compare(benchmark::State& state, Ours ours, Reference reference) {
  // Each iteration runs ours first and then the reference, always in that order, by steady-clock
  // wall time. Only our time is reported as the iteration time, and the counter is the ratio of
  // the two totals.
  double oursTime = 0, memcpyTime = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    ours();
    const auto t1 = std::chrono::steady_clock::now();
    reference();
    const auto t2 = std::chrono::steady_clock::now();
    oursTime += seconds(t1 - t0);
    memcpyTime += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0));
  }
  state.counters["time_vs_memcpy"] = oursTime / memcpyTime;
}

void BM_DrawScaledTwice(benchmark::State& state) {
  constexpr int kSize = 64, kScaled = 128;
  std::vector<uint8_t> pixels = spritePixels(kSize);
  const GafFrame frame = rawFrame(pixels, kSize);
  // `rows` is a 128 x 128 source filled with 7, the area that one frame drawn at twice its size
  // covers.
  std::vector<uint8_t> screen(kScreenWidth * kScreenHeight), rows(kScaled * kScaled, 7);
  Surface surface;
  Surface::Attach(surface, kScreenWidth, kScreenHeight, kScreenWidth, screen.data());
  compare(
      state,
      [&] {
        // The 16 draws step 20 right and 10 down. The last starts at (300, 160) and ends at (428,
        // 288), inside the screen.
        for (int i = 0; i < 16; ++i)
          GafFrame::DrawScaled(surface, frame, 20 * i, 10 + 10 * i, 2.0, 2.0);
      },
      [&] {
        // The copy goes to the same 16 destinations, 128 rows of 128 bytes each.
        for (int i = 0; i < 16; ++i)
          for (int row = 0; row < kScaled; ++row)
            std::memcpy(screen.data() + (10 + 10 * i + row) * kScreenWidth + 20 * i,
                        rows.data() + row * kScaled, kScaled);
        benchmark::DoNotOptimize(screen.data());
      });
}

void BM_DrawLitPacked(benchmark::State& state) {
  GameApp app;
  GameApp::SetDefaults(app);
  app.requestedTables = GameApp::kTableLight;
  GameApp::Init(app, "frame effects bench");
  constexpr int kSize = 32;
  std::vector<uint8_t> pixels = spritePixels(kSize);
  const GafFrame raw = rawFrame(pixels, kSize);
  // The first call, with no buffer, gives the packed size. The second call fills the buffer.
  std::vector<uint8_t> packed(GafFrame::Compress(nullptr, raw));
  GafFrame::Compress(packed.data(), raw);
  GafFrame frame = raw;
  frame.compression = GafFrame::kRunLength;
  frame.data = packed.data();
  frame.dataSize = packed.size();
  std::vector<uint8_t> screen(kScreenWidth * kScreenHeight), rows(kSize * kSize, 7);
  Surface surface;
  Surface::Attach(surface, kScreenWidth, kScreenHeight, kScreenWidth, screen.data());
  compare(
      state,
      [&] {
        // The positions stay below 600 and 440, so a 32 x 32 frame ends by x 631 and y 471, inside
        // the screen. The light level cycles from 0 to 31.
        for (int i = 0; i < 256; ++i)
          GafFrame::DrawLit(surface, frame, (i * 37) % 600, (i * 53) % 440, i % 32);
      },
      [&] {
        for (int i = 0; i < 256; ++i)
          for (int row = 0; row < kSize; ++row)
            std::memcpy(screen.data() + ((i * 53) % 440 + row) * kScreenWidth + (i * 37) % 600,
                        rows.data() + row * kSize, kSize);
        benchmark::DoNotOptimize(screen.data());
      });
  GameApp::Shutdown(app);
}

}  // namespace

BENCHMARK(BM_DrawScaledTwice)->UseManualTime();
BENCHMARK(BM_DrawLitPacked)->UseManualTime();

BENCHMARK_MAIN();
