/*
 * Generates a terrain section from its recipe. Cell heights come from a relief shape eased to a
 * fixed rim height near the borders. An RGB picture is lit from those heights. The section file is
 * written either in the current TNT format through MapData or in the older 0x2010 layout, built
 * byte by byte. SectionHeights is recomputed by each user, so one recipe always yields the same
 * heights. The picture is saved as a JPEG named by jpegId, and the map tiles point into it by
 * jpegId and tile place.
 */
#include "tools/demodata/terrain.h"

#include "engine/jpegimage.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/tntimage.h"
#include "platform/os/bytes.h"
#include "tools/demodata/demofiles.h"
#include "tools/demodata/palettes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace demodata {

namespace {

// A cell covers 16 x 16 pixels of the section picture; PasteSection makes a tile 2 x 2 cells.
constexpr int kCellPixels = 16;
constexpr int kTilePixels = 32;
constexpr int kJpegQuality = 85;
// Section borders come down to this height, so sections placed side by side meet.
constexpr int kRimHeight = 64;
// Flat sections keep this height right to their edges, because cellHeight does not ease them to
// kRimHeight.
constexpr int kFlatHeight = 48;

int clamp8(int value) {
  return std::clamp(value, 0, 255);
}

// Value noise: lattice values every `step` pixels, blended in between (0 to 255).
int smoothNoise(uint32_t seed, int x, int y, int step) {
  // This is a bilinear blend of the four lattice values around the pixel; the weights sum to
  // step², so the result stays between 0 and 255.
  const int gx = x / step, gy = y / step, tx = x % step, ty = y % step;
  const auto at = [&](int i, int j) { return int(Noise::At(seed, i, j) % 256); };
  const int top = at(gx, gy) * (step - tx) + at(gx + 1, gy) * tx;
  const int bottom = at(gx, gy + 1) * (step - tx) + at(gx + 1, gy + 1) * tx;
  return (top * (step - ty) + bottom * ty) / (step * step);
}

// Up to four bumps of the relief, placed by the section's seed.
int bumps(const SectionRecipe& s, int x, int z) {
  // A fresh Noise from the section's seed on each call draws the same four bumps for every cell,
  // so the bumps are fixed per section.
  Noise noise(s.seed);
  int height = 0;
  for (int i = 0; i < 4; ++i) {
    const int cx = int(noise.Below(uint32_t(s.widthCells)));
    const int cz = int(noise.Below(uint32_t(s.heightCells)));
    // The radius is 7 to 14 cells and the peak is 30 to 74.
    const int r = 7 + int(noise.Below(8));
    const int amp = 30 + int(noise.Below(45));
    const int d2 = (x - cx) * (x - cx) + (z - cz) * (z - cz);
    // A rounded top and a soft foot: (1 - d²/r²)².
    if (d2 < r * r) {
      // With r 10, a cell at distance² 50 keeps (50/100)², a quarter of amp; int64 holds amp·rest²
      // without overflow.
      const int64_t rest = int64_t(r * r - d2);
      height += int(amp * rest * rest / (int64_t(r * r) * (r * r)));
    }
  }
  return height;
}

int rawHeight(const SectionRecipe& s, int x, int z) {
  switch (s.relief) {
    case Relief::Flat: return kFlatHeight;
    case Relief::Hills: return kRimHeight + bumps(s, x, z);
    case Relief::Ridge: {
      // A crest winding across the section, placed in quarter cells.
      const int crest = 2 * s.heightCells + (smoothNoise(s.seed, x, 0, 12) - 128) / 8;
      const int distance = std::abs(4 * z - crest);
      // 784 is 28², so the crest reaches 7 cells to each side and peaks 147 above the rim, at 211,
      // plus a third of the bumps.
      return kRimHeight + std::max(0, 784 - distance * distance) * 3 / 16 + bumps(s, x, z) / 3;
    }
    case Relief::Crater: {
      // A round rim around a hollow.
      const int dx = 2 * x - s.widthCells + 1, dz = 2 * z - s.heightCells + 1;
      const int d = int(std::sqrt(double(dx * dx + dz * dz))) / 2;
      const int r = std::min(s.widthCells, s.heightCells) / 2 - 6;
      const int fromRim = std::abs(d - r);
      const int rim = std::max(0, 36 - fromRim * fromRim) * 3;
      return d < r ? kRimHeight - (r - d) * 4 + rim : kRimHeight + rim;
    }
  }
  return kRimHeight;
}

// Near the border every relief comes down to the rim height, smoothly.
int cellHeight(const SectionRecipe& s, int x, int z) {
  constexpr int kBand = 6;
  // border is the distance in cells to the nearest edge.
  const int border = std::min({x, z, s.widthCells - 1 - x, s.heightCells - 1 - z});
  const int raw = rawHeight(s, x, z);
  if (s.relief == Relief::Flat || border >= kBand) return clamp8(raw);
  // t/216 is 0 at the edge, one half at 3 cells and 1 at 6 cells, so edge cells sit exactly at
  // kRimHeight.
  const int t = border * border * (3 * kBand - 2 * border);  // smoothstep, times kBand³
  return clamp8(kRimHeight + (raw - kRimHeight) * t / (kBand * kBand * kBand));
}

Rgb mix(const Rgb& a, const Rgb& b, int t, int range) {
  const auto mix = [&](uint8_t x, uint8_t y) { return uint8_t(x + (int(y) - x) * t / range); };
  return {mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue)};
}

// The height under a pixel, between the heights of the nearest cell centres.
int pixelHeight(const std::vector<uint8_t>& heights, const SectionRecipe& s, int px, int py) {
  // Shifting by half a cell puts each cell's height at its centre pixel: pixel 24 takes cell 1 in
  // full and cell 2 not at all. The first 8 pixels, and those past the last centre, clamp to the
  // edge cells.
  const int fx = std::max(0, px - kCellPixels / 2), fy = std::max(0, py - kCellPixels / 2);
  const int x0 = std::min(fx / kCellPixels, s.widthCells - 1);
  const int z0 = std::min(fy / kCellPixels, s.heightCells - 1);
  const int x1 = std::min(x0 + 1, s.widthCells - 1), z1 = std::min(z0 + 1, s.heightCells - 1);
  const int tx = fx % kCellPixels, tz = fy % kCellPixels;
  const auto at = [&](int x, int z) { return int(heights[size_t(z * s.widthCells + x)]); };
  const int top = at(x0, z0) * (kCellPixels - tx) + at(x1, z0) * tx;
  const int bottom = at(x0, z1) * (kCellPixels - tx) + at(x1, z1) * tx;
  return (top * (kCellPixels - tz) + bottom * tz) / (kCellPixels * kCellPixels);
}

std::vector<uint8_t> legacyMinimap(const SectionRecipe& section, const Palette& palette,
                                   const WorldLook& look) {
  const std::vector<uint8_t> picture = SectionPicture(section, look);
  const int width = section.widthCells * kCellPixels, height = section.heightCells * kCellPixels;
  std::vector<uint8_t> minimap(size_t(MapData::kMinimapSize) * MapData::kMinimapSize);
  for (int r = 0; r < MapData::kMinimapSize; ++r)
    for (int c = 0; c < MapData::kMinimapSize; ++c) {
      // Each minimap pixel takes the picture pixel at its scaled position, with no averaging.
      const uint8_t* p = &picture[3 * size_t(r * height / MapData::kMinimapSize * width +
                                             c * width / MapData::kMinimapSize)];
      int best = 0, bestDistance = 1 << 30;
      // The nearest of all 256 palette colours is chosen by squared RGB distance, and a tie keeps
      // the lower index.
      for (int i = 0; i < 256; ++i) {
        const Rgb& q = palette[size_t(i)];
        const int d = (p[0] - q.red) * (p[0] - q.red) + (p[1] - q.green) * (p[1] - q.green) +
                      (p[2] - q.blue) * (p[2] - q.blue);
        if (d < bestDistance) best = i, bestDistance = d;
      }
      minimap[size_t(r * MapData::kMinimapSize + c)] = uint8_t(best);
    }
  return minimap;
}

// The older form (version 0x2010): a 52-byte header whose fields 1, 2, 4, 7, 8, 9, 10
// and 12 are read (width, height, cell array, name count and table, water height,
// minimap, flags: bit 0 for the minimap), an array of 4-byte cells (height, feature
// index, zero), the name table and the minimap block. No tile grid.
std::vector<uint8_t> legacyTnt(const SectionRecipe& section, const Palette& palette,
                               const WorldLook& look) {
  const std::vector<uint8_t> heights = SectionHeights(section);
  std::vector<std::string> names;
  // A named feature gets its index in names, in order of first appearance, and equal names share
  // one index. An unnamed feature writes its reserved value. A later feature on the same cell
  // replaces an earlier one.
  std::vector<uint16_t> features(heights.size(), kNoFeature);
  for (const SectionFeature& f : section.features) {
    uint16_t value = f.reserved;
    if (!f.name.empty()) {
      const auto known = std::find(names.begin(), names.end(), f.name);
      value = uint16_t(known - names.begin());
      if (known == names.end()) names.push_back(f.name);
    }
    features[size_t(f.z * section.widthCells + f.x)] = value;
  }
  std::vector<uint8_t> file;
  os::ByteWriter out(file);
  // The header is reserved as zeros and patched at the end, once the block offsets are known.
  out.zeros(TntImage::kHeaderSize);
  const size_t cellsAt = out.position();
  for (size_t i = 0; i < heights.size(); ++i) {
    out.u8(heights[i]);
    out.u16le(features[i]);
    out.u8(0);
  }
  const size_t namesAt = out.position();
  for (size_t i = 0; i < names.size(); ++i) {
    out.i32le(int32_t(i));
    out.fixedString(names[i], TntImage::kNameFieldSize);
  }
  const size_t minimapAt = out.position();
  out.i32le(MapData::kMinimapSize);
  out.i32le(MapData::kMinimapSize);
  out.bytes(legacyMinimap(section, palette, look));
  // Field 8 is 0 when there are no names, the water height is 32 (half the rim height), and flags
  // 1 marks the minimap as present.
  const int32_t header[13] = {TntImage::kVersion2010,
                              section.widthCells,
                              section.heightCells,
                              0,
                              int32_t(cellsAt),
                              0,
                              0,
                              int32_t(names.size()),
                              names.empty() ? 0 : int32_t(namesAt),
                              kRimHeight / 2,
                              int32_t(minimapAt),
                              0,
                              1};
  for (int i = 0; i < 13; ++i) out.patchU32le(size_t(4 * i), uint32_t(header[i]));
  return file;
}

// The map model's writer, over a map of the section's size. Sections are smaller
// than a map may be, so this holds for sections of 32 cells and more each way.
bool writeCurrentTnt(const SectionRecipe& section, const std::string& path,
                     const TerrainContext& context) {
  MapData map(&context.device, section.file.c_str(), section.world.c_str(), nullptr,
              &context.palettes);
  // The section is pasted at 0, 0 into a map exactly its size.
  if (!map.New(section.widthCells, section.heightCells)) return false;
  PasteSection(map, section, 0, 0);
  return WriteTntWithImages(map, path);
}

}  // namespace

std::vector<uint8_t> SectionHeights(const SectionRecipe& section) {
  std::vector<uint8_t> heights(size_t(section.widthCells * section.heightCells));
  for (int z = 0; z < section.heightCells; ++z)
    for (int x = 0; x < section.widthCells; ++x)
      heights[size_t(z * section.widthCells + x)] = uint8_t(cellHeight(section, x, z));
  return heights;
}

std::vector<uint8_t> SectionPicture(const SectionRecipe& section, const WorldLook& look) {
  const std::vector<uint8_t> heights = SectionHeights(section);
  const int width = section.widthCells * kCellPixels, height = section.heightCells * kCellPixels;
  // Every pixel's height once: the lighting below looks at three per pixel.
  std::vector<uint8_t> pixelHeights(size_t(width) * height);
  for (int py = 0; py < height; ++py)
    for (int px = 0; px < width; ++px)
      pixelHeights[size_t(py) * width + px] = uint8_t(pixelHeight(heights, section, px, py));
  const auto heightAt = [&](int px, int py) {
    return int(pixelHeights[size_t(std::clamp(py, 0, height - 1)) * width +
                            size_t(std::clamp(px, 0, width - 1))]);
  };
  std::vector<uint8_t> rgb(size_t(width) * height * 3);
  for (int py = 0; py < height; ++py)
    for (int px = 0; px < width; ++px) {
      const int h = heightAt(px, py);
      Rgb colour = mix(look.low, look.high, h, 255);
      // Patches of growth on low ground, grit of the accent colour everywhere.
      const int growth = smoothNoise(section.seed + 7, px, py, 40);
      if (h < 120 && growth > 150)
        colour = mix(colour, look.foliage, std::min(growth - 150, 60), 80);
      const uint32_t speck = Noise::At(section.seed, px, py);
      if (speck % 29 == 0) colour = mix(colour, look.accent, 3, 4);
      // Slopes facing the top left are lit, the others in shade.
      const int slope = heightAt(px - 3, py - 3) - heightAt(px + 3, py + 3);
      const int light = std::clamp(slope * 2, -36, 36) + int(speck % 13) - 6;
      uint8_t* out = &rgb[3 * (size_t(py) * width + px)];
      out[0] = uint8_t(clamp8(colour.red + light));
      out[1] = uint8_t(clamp8(colour.green + light));
      out[2] = uint8_t(clamp8(colour.blue + light));
    }
  return rgb;
}

TilePlace SectionTile(const SectionRecipe& section, int column, int row) {
  // About one tile in nine, chosen by row + 2·column + seed, repeats tile (0, 0) of the picture;
  // with seed 0, column 0 and row 4 is one of them.
  if ((row + 2 * column + int(section.seed)) % 9 == 4) return {0, 0};
  return {uint8_t(column), uint8_t(row)};
}

void PasteSection(MapData& map, const SectionRecipe& section, int32_t left, int32_t top) {
  const std::vector<uint8_t> heights = SectionHeights(section);
  // Every cell is written first with no feature, so the features placed next land on cells that
  // already hold their heights.
  for (int z = 0; z < section.heightCells; ++z)
    for (int x = 0; x < section.widthCells; ++x)
      map.SetCell(left + x, top + z,
                  MapCell{heights[size_t(z * section.widthCells + x)], kNoFeature, 0});
  for (const SectionFeature& f : section.features) {
    MapCell cell = map.GetCell(left + f.x, top + f.z);
    // A named feature gets the map's type id for its name, and an unnamed one keeps its reserved
    // value.
    cell.featureId = f.name.empty() ? f.reserved : map.FindOrLoadFeatureType(f.name);
    map.SetCell(left + f.x, top + f.z, cell);
  }
  // Tiles are 2 x 2 cells, so their count and position are half those of the cells; each tile
  // points into the section picture by jpegId and place.
  for (int row = 0; row < section.heightCells / 2; ++row)
    for (int column = 0; column < section.widthCells / 2; ++column) {
      const TilePlace place = SectionTile(section, column, row);
      map.SetTile(left / 2 + column, top / 2 + row,
                  MapTile{section.jpegId, place.column, place.row, {}});
    }
}

bool LoadTilePictures(MapData& map, const std::string& path) {
  // The read runs only when the write succeeds, and it loads the map back from the file just
  // written.
  return map.WriteTnt(path.c_str()) && map.ReadTnt(path.c_str());
}

bool WriteTntWithImages(MapData& map, const std::string& path) {
  // The file is written, read back, then written again from the reloaded map.
  return LoadTilePictures(map, path) && map.WriteTnt(path.c_str());
}

bool WriteTerrainPicture(const SectionRecipe& section, const WorldLook& look) {
  char path[32];
  // jpegId is written as eight lowercase hex digits, so 0x1a gives terrain\0000001a.jpg, 20
  // characters, which fits the buffer.
  std::snprintf(path, sizeof path, "terrain\\%08x.jpg", section.jpegId);
  const std::vector<uint8_t> rgb = SectionPicture(section, look);
  if (!MakeParentFolders(path) ||
      JpegImage::WriteFile(path, rgb.data(), section.widthCells * kCellPixels,
                           section.heightCells * kCellPixels, kJpegQuality, nullptr) != 1)
    return Failed("cannot write", path);
  return true;
}

bool WriteSectionTerrain(const SectionRecipe& section, const WorldLook& look,
                         const TerrainContext& context) {
  const std::string path =
      "sections\\" + section.world + "\\" + section.folder + "\\" + section.file;
  if (!MakeParentFolders(path)) return Failed("cannot write", path);
  // Only the current version goes through MapData; any other version gets the older layout, whose
  // minimap colours are matched against the world palette.
  if (section.version == TntImage::kVersion) {
    if (!writeCurrentTnt(section, path, context)) return Failed("cannot write", path);
    return true;
  }
  return WriteBytesFile(path, legacyTnt(section, WorldPalette(look), look));
}

}  // namespace demodata
