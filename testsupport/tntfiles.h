/*
 * Builds whole terrain files byte by byte so tests can check the reader against an independent
 * layout. PatternedRecipe fills a TntRecipe with predictable contents, and EncodeTnt writes it as
 * a zeroed header followed by the sections in a fixed order. Each section's start is recorded as
 * it is written, and the thirteen header int32 values are patched in at the end. Field and
 * SetField read or overwrite one header value by its TntField index, so a test can corrupt a valid
 * file.
 */
#pragma once
// Terrain files for tests, laid out from the format's description (not through the
// map's own writer), and their header fields for damaging them on purpose.
#include "mapmodel/tntimage.h"
#include "platform/os/bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace maptest {

// Header fields of version 0x4000, by int32 index.
enum TntField {
  kVersionField = 0,
  kWidthField = 1,
  kHeightField = 2,
  kWaterField = 3,
  kHeightsField = 4,
  kFeaturesField = 5,
  kNamesField = 6,
  kNameCountField = 7,
  kTileIdsField = 8,
  kTileColumnsField = 9,
  kTileRowsField = 10,
  kMinimapField = 11,
  kRadarField = 12,
};

struct TntRecipe {
  int32_t width = 0;
  int32_t height = 0;
  int32_t water = 0;
  std::vector<uint8_t> heights;
  std::vector<uint16_t> features;
  std::vector<TntFeatureName> names;
  std::vector<uint32_t> tileIds;
  std::vector<uint8_t> tileColumns;
  std::vector<uint8_t> tileRows;
  int32_t minimapWidth = 0;
  int32_t minimapHeight = 0;
  std::vector<uint8_t> minimap;
  int32_t radarWidth = 0;
  int32_t radarHeight = 0;
  std::vector<uint8_t> radar;
};

// Every array filled with a pattern; features all "none"; small pictures.
inline TntRecipe PatternedRecipe(int32_t width, int32_t height) {
  TntRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.water = 9;
  const size_t cells = size_t(width) * size_t(height);
  // One tile entry per four cells, rounded down: 8 by 6 gives 48 cells and 12 tiles.
  const size_t tiles = cells / 4;
  // Height is i*7 plus the row number, kept to its low byte: width 4 and i 5 give 35 + 1 = 36.
  for (size_t i = 0; i < cells; ++i) recipe.heights.push_back(uint8_t(i * 7 + i / size_t(width)));
  recipe.features.assign(cells, 0xFFFF);
  for (size_t i = 0; i < tiles; ++i) {
    // Ids cycle through 0x100 to 0x104, columns through 0 to 7, and rows advance every eight
    // tiles, wrapping at 8.
    recipe.tileIds.push_back(uint32_t(0x100 + i % 5));
    recipe.tileColumns.push_back(uint8_t(i % 8));
    recipe.tileRows.push_back(uint8_t(i / 8 % 8));
  }
  recipe.minimapWidth = 3;
  recipe.minimapHeight = 2;
  recipe.minimap = {1, 2, 3, 4, 5, 6};
  recipe.radarWidth = 2;
  recipe.radarHeight = 2;
  recipe.radar = {7, 8, 9, 10};
  return recipe;
}

inline std::vector<uint8_t> EncodeTnt(const TntRecipe& recipe) {
  std::vector<uint8_t> file;
  os::ByteWriter out(file);
  // The header is reserved first so every section lands after it and out.position() gives its
  // final file offset.
  out.zeros(TntImage::kHeaderSize);
  // The offsets not set here start as 0, so the name offset and count stay 0 when there are no
  // names.
  int32_t offsets[13] = {TntImage::kVersion, recipe.width, recipe.height, recipe.water};
  offsets[kHeightsField] = int32_t(out.position());
  out.bytes(recipe.heights);
  offsets[kFeaturesField] = int32_t(out.position());
  for (uint16_t feature : recipe.features) out.u16le(feature);
  // Without names the section is left out entirely rather than written empty.
  if (!recipe.names.empty()) {
    offsets[kNamesField] = int32_t(out.position());
    offsets[kNameCountField] = int32_t(recipe.names.size());
    for (const TntFeatureName& name : recipe.names) {
      out.i32le(name.index);
      out.fixedString(name.name, TntImage::kNameFieldSize);
    }
  }
  offsets[kTileIdsField] = int32_t(out.position());
  for (uint32_t id : recipe.tileIds) out.u32le(id);
  offsets[kTileColumnsField] = int32_t(out.position());
  out.bytes(recipe.tileColumns);
  offsets[kTileRowsField] = int32_t(out.position());
  out.bytes(recipe.tileRows);
  offsets[kMinimapField] = int32_t(out.position());
  out.i32le(recipe.minimapWidth);
  out.i32le(recipe.minimapHeight);
  out.bytes(recipe.minimap);
  offsets[kRadarField] = int32_t(out.position());
  out.i32le(recipe.radarWidth);
  out.i32le(recipe.radarHeight);
  out.bytes(recipe.radar);
  // Patched as uint32, which keeps the int32 bit pattern; the header size must hold all 13 values.
  for (int i = 0; i < 13; ++i) out.patchU32le(size_t(4 * i), uint32_t(offsets[i]));
  return file;
}

// Reads the little-endian int32 at byte 4 * field, e.g. byte 8 for kHeightField.
inline int32_t Field(const std::vector<uint8_t>& file, int field) {
  os::ByteReader reader(file);
  reader.seek(uint64_t(4 * field));
  return reader.i32le();
}

// Only the header value changes; the section it pointed at stays where it is.
inline void SetField(std::vector<uint8_t>& file, int field, int32_t value) {
  os::ByteWriter(file).patchU32le(size_t(4 * field), uint32_t(value));
}

}  // namespace maptest
