// Pasting a map section and refreshing the minimap after it, as the map view does on
// every paste, against a plain copy of the same cells and texels: the section's cells
// and tiles and its terrain picture (16-bit texels), each by memcpy.
// The section is the size of the largest the catalogue offers, 64 x 64 cells over one
// 1024 x 1024 terrain picture, with a few named features, pasted onto a 16 x 16-unit
// map. Its texture is made by a first paste outside the timing. Subject and reference
// alternate within each round and are timed in processor time of the thread.
#include "engine/jpegimage.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/mapgamedata.h"
#include "renderer/softwaredevice.h"
#include "testsupport/tntfiles.h"

#include <benchmark/benchmark.h>

#include "bench/benchsupport.h"
#include "bench/palettegamedata.h"
#include "bench/scratchgameapp.h"

#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace {

constexpr int32_t kSectionCells = 64;
constexpr int32_t kMapCells = 16 * MapData::kCellsPerUnit;
constexpr uint32_t kPicture = 0x00010100;

bool WritePicture() {
  std::filesystem::create_directories("terrain");
  const int32_t side = kSectionCells * 16;
  std::mt19937 random(3);
  std::vector<uint8_t> rgb(size_t(side) * side * 3);
  for (uint8_t& byte : rgb) byte = uint8_t(random() % 96 + 80);
  char path[32];
  std::snprintf(path, sizeof path, "terrain\\%08x.jpg", kPicture);
  return JpegImage::WriteFile(path, rgb.data(), side, side, 90, nullptr) == 1;
}

// Heights and tiles as a drawn section has them: each tile its own square of the
// one picture, a handful of features.
std::vector<uint8_t> SectionFile() {
  maptest::TntRecipe recipe = maptest::PatternedRecipe(kSectionCells, kSectionCells);
  const int32_t across = kSectionCells / 2;
  for (size_t i = 0; i < recipe.tileIds.size(); ++i) {
    recipe.tileIds[i] = kPicture;
    recipe.tileColumns[i] = uint8_t(i % size_t(across));
    recipe.tileRows[i] = uint8_t(i / size_t(across));
  }
  recipe.names = {{0, "amberoak"}, {1, "boulder"}, {2, "amberpine"}};
  const int32_t places[][3] = {{5, 6, 0}, {20, 9, 0}, {12, 20, 1}, {25, 25, 2}, {50, 40, 1}};
  for (const auto& place : places)
    recipe.features[size_t(place[1] * kSectionCells + place[0])] = uint16_t(place[2]);
  return maptest::EncodeTnt(recipe);
}

void BM_SectionPasteAndMinimap(benchmark::State& state) {
  ZephSoftwareDevice device;
  bench::PaletteGameData gameData(5);
  MapData map(&device, "", "ambervale", nullptr, &gameData);
  const std::vector<uint8_t> file = SectionFile();
  TntImage section;
  if (!WritePicture() || section.Parse(file) != TntStatus::Ok || !map.New(kMapCells, kMapCells) ||
      !map.PasteSection(&section, 0, 0, 0) || map.TileTextures().size() != 1) {
    state.SkipWithError("could not make the section");
    return;
  }
  std::vector<MapCell> cells(section.cells.size());
  std::vector<MapTile> tiles(section.tiles.size());
  const std::vector<uint16_t>& picture = map.TileTextures()[0].image.pixels;
  std::vector<uint16_t> texels(picture.size());
  int32_t block = 0;
  double pasteSeconds = 0;
  bench::compareInterleaved(
      state, "ratio",
      [&] {
        // Onto the blocks of the map in turn, as a user paints.
        const int32_t x = block % 8 * kSectionCells, z = block / 8 % 8 * kSectionCells;
        ++block;
        const double start = bench::threadSeconds();
        map.PasteSection(&section, x, z, 0);
        pasteSeconds += bench::threadSeconds() - start;
        map.BuildMinimap("ambervale", true);
        benchmark::DoNotOptimize(map.Minimap().data());
      },
      [&] {
        std::memcpy(cells.data(), section.cells.data(), cells.size() * sizeof(MapCell));
        std::memcpy(tiles.data(), section.tiles.data(), tiles.size() * sizeof(MapTile));
        std::memcpy(texels.data(), picture.data(), texels.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(cells.data());
        benchmark::DoNotOptimize(tiles.data());
        benchmark::DoNotOptimize(texels.data());
      });
  // The paste's own share, per paste; the rest of the subject is the minimap.
  state.counters["paste_us"] = pasteSeconds * 1e6 / double(state.iterations());
  state.counters["bytes_copied"] =
      double(cells.size() * sizeof(MapCell) + tiles.size() * sizeof(MapTile) +
             texels.size() * sizeof(uint16_t));
}

BENCHMARK(BM_SectionPasteAndMinimap)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(bench::rounds);

}  // namespace

int main(int argc, char** argv) {
  return bench::runInScratchGameApp(argc, argv, "sectionpaste_bench");
}
