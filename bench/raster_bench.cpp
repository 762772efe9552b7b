// Textured polygon filling against the plain copy of the same bytes: a batch of
// 32 x 32 quads, each mapping a 32 x 32 texture texel for pixel, drawn into a
// screen-sized Surface, timed beside memcpy of the same rows. The counter carries
// our time as a multiple of memcpy's.
#include "engine/gafframe.h"
#include "engine/raster.h"
#include "engine/surface.h"

#include <benchmark/benchmark.h>

#include "bench/benchsupport.h"

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

namespace {

using bench::seconds;

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kTextureSize = 32;
constexpr int kQuadsPerBatch = 256;

void BM_TexturedQuads(benchmark::State& state) {
  std::mt19937 random(7);
  std::vector<uint8_t> texels(kTextureSize * kTextureSize);
  for (uint8_t& t : texels)
    t = uint8_t(random() % 254 +
                1);  // no transparent texel: every pixel is written, as memcpy does
  GafFrame texture;
  texture.width = texture.height = kTextureSize;
  texture.data = texels.data();
  texture.dataSize = texels.size();

  std::vector<std::pair<int, int>> places;
  for (int i = 0; i < kQuadsPerBatch; ++i)
    places.emplace_back(int(random() % (kScreenWidth - kTextureSize)),
                        int(random() % (kScreenHeight - kTextureSize)));
  std::vector<uint8_t> screen(kScreenWidth * kScreenHeight);
  Surface surface;
  Surface::Attach(surface, kScreenWidth, kScreenHeight, kScreenWidth, screen.data());

  double oursTime = 0, memcpyTime = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (const auto& [x, y] : places) {
      const RasterPoint quad[] = {{x, y},
                                  {x + kTextureSize, y},
                                  {x + kTextureSize, y + kTextureSize},
                                  {x, y + kTextureSize}};
      Raster::DrawTexturedQuad(surface, texture, quad, nullptr);
    }
    auto t1 = std::chrono::steady_clock::now();
    for (const auto& [x, y] : places)
      for (int row = 0; row < kTextureSize; ++row)
        std::memcpy(screen.data() + (y + row) * kScreenWidth + x,
                    texels.data() + row * kTextureSize, kTextureSize);
    auto t2 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(screen.data());
    oursTime += seconds(t1 - t0);
    memcpyTime += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0));
  }
  state.counters["time_vs_memcpy"] = oursTime / memcpyTime;
  state.counters["quads_per_s"] = double(kQuadsPerBatch) * double(state.iterations()) / oursTime;
}

}  // namespace

BENCHMARK(BM_TexturedQuads)->UseManualTime();

BENCHMARK_MAIN();
