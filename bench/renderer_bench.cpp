// Software renderer measures against the plain memory routines that bound them:
// sprites against memcpy of the same bytes, Clear against memset (goal: at most
// 1.2), the full-screen present against a row copy. Each benchmark times its
// reference interleaved with it by thread time and reports the ratio (ours /
// reference) as a counter.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/benchsupport.h"
#include "bench/nulltarget.h"
#include "platform/dx6/display.h"
#include "renderer/mmxdevice.h"
#include "renderer/presenttarget.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kBatch = 64;

bench::NullTarget g_target(kWidth, kHeight);

std::unique_ptr<ZephSoftwareDevice> makeDevice(bool wide) {
  if (wide) return std::make_unique<ZephMMXDevice>();
  return std::make_unique<ZephSoftwareDevice>();
}

std::unique_ptr<ZephSoftwareDevice> openDevice(bool wide) {
  std::unique_ptr<ZephSoftwareDevice> device = makeDevice(wide);
  device->Open(nullptr, &g_target, "", kWidth, kHeight, 16, 0);
  device->BeginFrame();
  return device;
}

// 32x32 ARGB 1555 sprite with about a quarter of its texels keyed out.
std::vector<uint16_t> spritePixels() {
  std::mt19937 rng(7);
  std::vector<uint16_t> pixels(32 * 32);
  for (uint16_t& p : pixels)
    p = rng() % 4 == 0 ? 0x7C1F : static_cast<uint16_t>(0x8000 | (rng() & 0x7FFF));
  return pixels;
}

void quad(ZephVertex* v, float x, float y, float size) {
  const float xs[4] = {x, x + size, x + size, x};
  const float ys[4] = {y, y, y + size, y + size};
  const float us[4] = {0, 1, 1, 0};
  const float vs[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) v[i] = ZephVertex{xs[i], ys[i], 0, 1, 0x80FFFFFF, 0, us[i], vs[i]};
}

// Times `work` as the benchmark and `reference` beside it, interleaved and by
// thread time; reports the ratio.
template <typename Work, typename Reference>
void compare(benchmark::State& state, const char* name, Work work, Reference reference,
             double itemsPerIteration) {
  bench::compareInterleaved(state, name, work, reference);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * itemsPerIteration));
}

void spriteBench(benchmark::State& state, float size, int drawMode, bool keyed) {
  auto device = openDevice(false);
  std::vector<uint16_t> pixels = spritePixels();
  ZephTexture texture =
      device->CreateTextureInPlace(ZEPH_FORMAT_ARGB1555, 32, 32, pixels.data(), nullptr);
  device->SetColorKey(0xFFFF00FF);
  device->SetDrawMode(keyed ? ZEPH_DRAW_COLORKEY_ON : ZEPH_DRAW_COLORKEY_OFF);
  device->SetDrawMode(drawMode);
  int pitch;
  uint16_t* frame = device->GetDrawBuffer(&pitch);
  std::vector<ZephVertex> quads(kBatch * 4);
  for (int i = 0; i < kBatch; ++i)
    quad(&quads[i * 4], static_cast<float>((i % 30) * 33), static_cast<float>((i / 30) * 33), size);
  const int rows = static_cast<int>(size);
  compare(
      state, "ratio_vs_memcpy",
      [&] {
        for (int i = 0; i < kBatch; ++i) device->DrawSprite(texture, &quads[i * 4]);
        benchmark::ClobberMemory();
      },
      [&] {
        // The same destination bytes moved row by row.
        for (int i = 0; i < kBatch; ++i) {
          const int x = (i % 30) * 33;
          const int y = (i / 30) * 33;
          for (int r = 0; r < rows; ++r)
            std::memcpy(frame + (y + r) * kWidth + x, pixels.data() + r * 32,
                        static_cast<size_t>(rows) * 2);
        }
        benchmark::ClobberMemory();
      },
      kBatch);
  device->ReleaseTexture(&texture);
}

void BM_SpriteExactOpaque(benchmark::State& state) {
  spriteBench(state, 32, ZEPH_DRAW_OPAQUE, false);
}
void BM_SpriteExactKeyed(benchmark::State& state) {
  spriteBench(state, 32, ZEPH_DRAW_OPAQUE, true);
}
void BM_SpriteScaledHalf(benchmark::State& state) {
  spriteBench(state, 16, ZEPH_DRAW_OPAQUE, true);
}
void BM_SpriteScaledEighth(benchmark::State& state) {
  spriteBench(state, 4, ZEPH_DRAW_OPAQUE, true);
}
void BM_SpriteTranslucent(benchmark::State& state) {
  spriteBench(state, 32, ZEPH_DRAW_TRANSLUCENT, true);
}
void BM_SpriteVertexAlpha(benchmark::State& state) {
  spriteBench(state, 32, ZEPH_DRAW_VERTEX_ALPHA, true);
}

// Arguments: the device (0 plain, 1 MMX) and the colour: 0 black, whose pixel
// is two equal bytes, 1 a colour whose pixel 0x0886 is not. Eight clears per
// measure, so the clock's cost stays small beside them.
void BM_Clear(benchmark::State& state) {
  auto device = openDevice(state.range(0) != 0);
  const uint32_t color = state.range(1) != 0 ? 0xFF102030 : 0xFF000000;
  int pitch;
  uint16_t* frame = device->GetDrawBuffer(&pitch);
  constexpr int kClears = 8;
  compare(
      state, "ratio_vs_memset",
      [&] {
        for (int i = 0; i < kClears; ++i) device->Clear(color, 1, 1);
        benchmark::ClobberMemory();
      },
      [&] {
        for (int i = 0; i < kClears; ++i)
          std::memset(frame, 0x11, static_cast<size_t>(kWidth) * kHeight * 2);
        benchmark::ClobberMemory();
      },
      kClears);
}

// A whole editor-like frame: clear, about 800 32x32 tiles, present to a window.
void BM_TileFrame(benchmark::State& state) {
  auto device = openDevice(true);
  std::vector<uint16_t> pixels = spritePixels();
  ZephTexture texture =
      device->CreateTextureInPlace(ZEPH_FORMAT_ARGB1555, 32, 32, pixels.data(), nullptr);
  std::vector<ZephVertex> quads;
  for (int y = 0; y < kHeight; y += 32) {
    for (int x = 0; x < kWidth + 32; x += 32) {
      ZephVertex v[4];
      quad(v, static_cast<float>(x - 16), static_cast<float>(y), 32);
      quads.insert(quads.end(), v, v + 4);
    }
  }
  for (auto _ : state) {
    device->BeginFrame();
    device->Clear(0, 1, 1);
    for (size_t i = 0; i < quads.size(); i += 4) device->DrawSprite(texture, &quads[i]);
    device->EndFrame();
  }
  state.counters["tiles"] = static_cast<double>(quads.size() / 4);
  state.SetItemsProcessed(state.iterations());
  device->ReleaseTexture(&texture);
}

// The full-screen present path: draw buffer to the surface (565 conversion or
// straight copy) and flip, against a row-by-row memcpy of the same bytes.
void BM_PresentFullScreen(benchmark::State& state) {
  const bool wide = state.range(0) != 0;
  const bool rgb565 = state.range(1) != 0;
  dx6::DisplayConfig config;
  config.modes = {{kWidth, kHeight, 16}};
  config.rgb565 = rgb565;
  dx6::Display::instance()->configure(config);
  std::unique_ptr<ZephSoftwareDevice> device = makeDevice(wide);
  if (!device->Open(nullptr, nullptr, "", kWidth, kHeight, 16, 1)) {
    state.SkipWithError("full-screen open failed");
    return;
  }
  int pitch;
  const uint16_t* frame = device->GetDrawBuffer(&pitch);
  std::vector<uint16_t> copy(static_cast<size_t>(kWidth) * kHeight);
  compare(
      state, "ratio_vs_memcpy", [&] { device->EndFrame(); },
      [&] {
        for (int y = 0; y < kHeight; ++y)
          std::memcpy(copy.data() + y * kWidth, frame + y * kWidth, kWidth * 2);
        benchmark::ClobberMemory();
      },
      1);
}

}  // namespace

BENCHMARK(BM_SpriteExactOpaque)->UseManualTime();
BENCHMARK(BM_SpriteExactKeyed)->UseManualTime();
BENCHMARK(BM_SpriteScaledHalf)->UseManualTime();
BENCHMARK(BM_SpriteScaledEighth)->UseManualTime();
BENCHMARK(BM_SpriteTranslucent)->UseManualTime();
BENCHMARK(BM_SpriteVertexAlpha)->UseManualTime();
BENCHMARK(BM_Clear)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->UseManualTime()->Apply(
    bench::rounds);
BENCHMARK(BM_TileFrame);
BENCHMARK(BM_PresentFullScreen)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->UseManualTime();

BENCHMARK_MAIN();
