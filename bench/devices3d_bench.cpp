// The 3D devices against the software device drawing the same scene: 64
// textured 32 x 32 sprites (two triangles each) per iteration into a 640 x 480
// target, one colour-keyed 1555 texture. Each iteration times the 3D device and
// the software device one after the other, alternating which goes first, in
// thread processor time; the counter is the ratio of their times (3D /
// software), so values above 1 mean the stand-in is slower. The texture cache
// benchmark measures selections per second while textures of mixed sizes churn
// through two TMUs of 4 MB.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "bench/benchsupport.h"
#include "bench/nulltarget.h"
#include "platform/dx6/adapters.h"
#include "renderer/d3ddevice.h"
#include "renderer/glidedevice.h"
#include "renderer/glidetexturecache.h"
#include "renderer/softwaredevice.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kSprites = 64;

std::vector<uint16_t> spritePixels() {
  std::mt19937 rng(7);
  std::vector<uint16_t> pixels(32 * 32);
  for (uint16_t& p : pixels)
    p = rng() % 4 == 0 ? 0xFC1F : static_cast<uint16_t>(0x8000 | (rng() & 0x7FFF));
  return pixels;
}

std::vector<ZephVertex> spriteQuads() {
  std::vector<ZephVertex> quads;
  for (int i = 0; i < kSprites; ++i) {
    const float x = static_cast<float>((i % 16) * 38 + 4);
    const float y = static_cast<float>((i / 16) * 38 + 4);
    const float xs[4] = {x, x + 32, x + 32, x};
    const float ys[4] = {y, y, y + 32, y + 32};
    const float us[4] = {0, 1, 1, 0};
    const float vs[4] = {0, 0, 1, 1};
    for (int k = 0; k < 4; ++k)
      quads.push_back(ZephVertex{xs[k], ys[k], 0, 1, 0xFFFFFFFF, 0, us[k], vs[k]});
  }
  return quads;
}

struct Scene {
  IZephDevice* device;
  ZephTexture texture;
  std::vector<ZephVertex> quads = spriteQuads();

  Scene(IZephDevice* d, std::vector<uint16_t>& pixels) : device(d) {
    device->SetColorKey(0xFFFF00FF);
    device->SetDrawMode(ZEPH_DRAW_COLORKEY_ON);
    device->SetDrawMode(ZEPH_DRAW_OPAQUE);
    texture = device->CreateTexture(ZEPH_FORMAT_ARGB1555, 32, 32, pixels.data(), 0, nullptr);
    device->BeginFrame();
    device->BeginScene();
  }
  void draw() {
    for (int i = 0; i < kSprites; ++i)
      device->DrawSprite(texture, &quads[static_cast<size_t>(i) * 4]);
  }
};

void compareWithSoftware(benchmark::State& state, IZephDevice* subject) {
  bench::NullTarget target(kWidth, kHeight);
  ZephSoftwareDevice software;
  software.Open(nullptr, &target, "", kWidth, kHeight, 16, 0);
  std::vector<uint16_t> pixels = spritePixels();
  Scene mine(subject, pixels);
  Scene reference(&software, pixels);
  if (mine.texture == nullptr || reference.texture == nullptr) {
    state.SkipWithError("texture not created");
    return;
  }
  bench::compareInterleaved(
      state, "ratio_vs_software", [&] { mine.draw(); }, [&] { reference.draw(); });
  state.SetItemsProcessed(state.iterations() * kSprites * 2);
  subject->ReleaseTexture(&mine.texture);
  software.ReleaseTexture(&reference.texture);
}

void BM_Direct3DTexturedTriangles(benchmark::State& state) {
  dx6::resetAdapters();
  bench::NullTarget window(kWidth, kHeight);
  ZephD3DDevice device;
  if (!device.Open(nullptr, &window, "", kWidth, kHeight, 16, 0)) {
    state.SkipWithError("Direct3D device did not open");
    return;
  }
  compareWithSoftware(state, &device);
}

void BM_GlideTexturedTriangles(benchmark::State& state) {
  ZephGlideDevice device;
  if (!device.Open(nullptr, nullptr, "", kWidth, kHeight, 16, 1)) {
    state.SkipWithError("Glide device did not open (libglide3x.so beside the benchmark?)");
    return;
  }
  compareWithSoftware(state, &device);
}

class ChurnMemory : public ZephGlideTextureMemory {
 public:
  int32_t tmuCount() const override { return 2; }
  uint32_t minAddress(int32_t) const override { return 0; }
  uint32_t maxAddress(int32_t) const override { return 4u << 20; }
  void download(ZephGlideTexture*, int32_t, uint32_t) override { ++downloads; }
  int64_t downloads = 0;
};

void BM_TextureCacheChurn(benchmark::State& state) {
  ChurnMemory memory;
  ZephGlideTextureCache cache(&memory);
  // 400 textures of 2 KB to 128 KB (about 24 MB in all) against 8 MB of memory.
  std::mt19937 rng(11);
  std::vector<ZephGlideTexture> textures(400);
  for (ZephGlideTexture& t : textures) {
    t = ZephGlideTexture{};
    t.freeList = -1;
    t.alignedMemory = t.memory = 2048u << (rng() % 7);
  }
  std::vector<size_t> order(4096);
  // Recently used textures come back more often, as in a drawn frame.
  for (size_t& i : order)
    i = std::min<size_t>(
        399, static_cast<size_t>(std::abs(std::normal_distribution<double>(0, 120)(rng))));
  for (auto _ : state) {
    for (size_t i : order) benchmark::DoNotOptimize(cache.select(&textures[i]));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(order.size()));
  state.counters["downloads_per_select"] = static_cast<double>(memory.downloads) /
                                           static_cast<double>(state.iterations() * order.size());
}

BENCHMARK(BM_Direct3DTexturedTriangles)->UseManualTime()->Apply(bench::rounds);
BENCHMARK(BM_GlideTexturedTriangles)->UseManualTime()->Apply(bench::rounds);
BENCHMARK(BM_TextureCacheChurn)->Apply(bench::rounds);

}  // namespace

BENCHMARK_MAIN();
