// The radar image and the averaged minimap of a 32 x 32-unit map (512 x 512 tiles
// over sixteen terrain pictures), against a plain sum over the same texels: the
// blocks every minimap and radar pixel averages are listed beforehand, and the
// reference adds up their 16-bit texels. Each round times both, one after the other,
// in processor time of the thread; the counters give min, median and max of the
// ratio over the rounds.
#include "engine/jpegimage.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/mapgamedata.h"
#include "renderer/softwaredevice.h"
#include "testsupport/tntfiles.h"

#include <benchmark/benchmark.h>

#include "bench/benchsupport.h"
#include "bench/palettegamedata.h"
#include "bench/scratchgameapp.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::threadSeconds;

constexpr int32_t kMapCells = 32 * MapData::kCellsPerUnit;
constexpr int32_t kPictureSize = 256;  // 8 x 8 tiles
constexpr uint32_t kFirstPicture = 0x7000;
constexpr int32_t kPictures = 16;
constexpr int32_t kTile = TileTexture::kTilePixels;

// Pictures of noisy colour blocks, so the averages are not all alike.
bool WritePictures() {
  fs::create_directories("terrain");
  std::mt19937 random(11);
  std::vector<uint8_t> rgb(size_t(kPictureSize) * kPictureSize * 3);
  for (int32_t p = 0; p < kPictures; ++p) {
    for (uint8_t& byte : rgb) byte = uint8_t(random() % 64 + 96);
    char path[32];
    std::snprintf(path, sizeof path, "terrain\\%08x.jpg", kFirstPicture + uint32_t(p));
    if (!JpegImage::WriteFile(path, rgb.data(), kPictureSize, kPictureSize, 90, nullptr))
      return false;
  }
  return true;
}

bool MakeMap(MapData& map) {
  maptest::TntRecipe recipe = maptest::PatternedRecipe(kMapCells, kMapCells);
  const int32_t perSide = kPictureSize / kTile;
  for (size_t i = 0; i < recipe.tileIds.size(); ++i) {
    const size_t x = i % (kMapCells / 2), z = i / (kMapCells / 2);
    recipe.tileIds[i] = kFirstPicture + uint32_t((x / 8 + z / 8 * 3) % kPictures);
    recipe.tileColumns[i] = uint8_t(x % size_t(perSide));
    recipe.tileRows[i] = uint8_t(z % size_t(perSide));
  }
  const std::vector<uint8_t> file = maptest::EncodeTnt(recipe);
  FILE* out = std::fopen("bench.tnt", "wb");
  if (!out) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  return std::fclose(out) == 0 && written && map.ReadTnt("bench.tnt") &&
         map.TileTextures().size() == kPictures;
}

// One square of texels a minimap or radar pixel averages.
struct Block {
  const uint16_t* first;
  int32_t pitch, columns, rows;
};

// The blocks of one image: size x size pixels at `scale` map pixels each, each
// averaging up to span x span texels of its tile, cut at the tile's edge.
void ListBlocks(const MapData& map, int32_t width, int32_t height, int32_t across, int32_t down,
                float scale, std::vector<Block>& blocks) {
  const int32_t span = std::max(1, int32_t(scale));
  for (int32_t i = 0; i < height; ++i) {
    for (int32_t j = 0; j < width; ++j) {
      const int32_t px = int32_t(float(j) * scale), py = int32_t(float(i) * scale);
      if (px / kTile >= across || py / kTile >= down) continue;
      const MapTile& tile =
          map.Tiles()[size_t(py / kTile) * size_t(map.TilesAcross()) + size_t(px / kTile)];
      const TerrainImage& image = map.FindTileTexture(tile.jpegId)->image;
      const int32_t x = tile.column * kTile + px % kTile, y = tile.row * kTile + py % kTile;
      blocks.push_back({image.pixels.data() + size_t(y) * size_t(image.width) + size_t(x),
                        image.width, std::min(span, kTile - px % kTile),
                        std::min(span, kTile - py % kTile)});
    }
  }
}

uint64_t SumBlocks(const std::vector<Block>& blocks) {
  uint64_t sum = 0;
  for (const Block& block : blocks) {
    for (int32_t row = 0; row < block.rows; ++row) {
      const uint16_t* texel = block.first + size_t(row) * size_t(block.pitch);
      for (int32_t column = 0; column < block.columns; ++column) sum += texel[column];
    }
  }
  return sum;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_RadarAndMinimap(benchmark::State& state) {
  ZephSoftwareDevice device;
  bench::PaletteGameData gameData(7);
  MapData map(&device, "", "Benchworld", nullptr, &gameData);
  if (!WritePictures() || !MakeMap(map)) {
    state.SkipWithError("could not make the map");
    return;
  }
  const int32_t across = map.TilesAcross(), down = map.TilesDown();
  std::vector<Block> blocks;
  ListBlocks(map, MapData::kRadarWidth, MapData::kRadarHeight, across - 1, down - 4,
             std::max(float((across - 1) * kTile) / float(MapData::kRadarWidth),
                      float((down - 4) * kTile) / float(MapData::kRadarHeight)),
             blocks);
  ListBlocks(map, MapData::kMinimapSize, MapData::kMinimapSize, across, down,
             float(across * kTile) / float(MapData::kMinimapSize), blocks);
  uint64_t texels = 0;
  for (const Block& block : blocks) texels += uint64_t(block.columns) * uint64_t(block.rows);

  std::vector<double> ratios, subjectTimes, referenceTimes;
  for (auto _ : state) {
    double start = threadSeconds();
    map.BuildRadarImage("Benchworld");
    map.BuildMinimap("Benchworld", false);
    const double subject = threadSeconds() - start;
    benchmark::DoNotOptimize(map.Radar().data());
    start = threadSeconds();
    benchmark::DoNotOptimize(SumBlocks(blocks));
    const double reference = threadSeconds() - start;
    ratios.push_back(subject / reference);
    subjectTimes.push_back(subject);
    referenceTimes.push_back(reference);
    state.SetIterationTime(subject + reference);
  }
  state.counters["ratio_min"] = bench::smallest(ratios);
  state.counters["ratio_median"] = Median(ratios);
  state.counters["ratio_max"] = bench::largest(ratios);
  state.counters["images_ms"] = Median(subjectTimes) * 1e3;
  state.counters["plain_sum_ms"] = Median(referenceTimes) * 1e3;
  state.counters["mtexels"] = double(texels) / 1e6;
  state.counters["radar_w"] = map.RadarWidth();
  state.counters["radar_h"] = map.RadarHeight();
}

BENCHMARK(BM_RadarAndMinimap)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::runInScratchGameApp(argc, argv, "mapimages_bench");
}
