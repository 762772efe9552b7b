#pragma once
// The set's 256-colour palettes and the PCX files that carry them. Every palette
// has the same layout, so sprites, models and terrain pick colours by ramp:
// index 0 is black, 1 to 15 are greys, and from 16 on come fifteen ramps of
// sixteen shades each, dark to bright.
#include "tools/demodata/demoset.h"

#include <array>
#include <cstdint>
#include <string>

namespace demodata {

using Palette = std::array<Rgb, 256>;

// Ramps of every palette. The first four depend on the palette: a world's ground
// (low, high), accent and foliage; a side's neutral body, team colour, dark metal
// and olive. The rest are the same everywhere.
enum Ramp : uint8_t {
  kRampGround = 0,
  kRampTeam = 1,  // a world's high ground
  kRampAccent = 2,
  kRampFoliage = 3,
  kRampBark = 4,
  kRampStone = 5,
  kRampSand = 6,
  kRampWater = 7,
  kRampRust = 8,
  kRampSteel = 9,
  kRampMoss = 10,
  kRampDusk = 11,
  kRampEmber = 12,
  kRampIce = 13,
  kRampBone = 14,
};

// Palette index of shade 0 (darkest) to 15 (brightest) of a ramp.
constexpr uint8_t Shade(Ramp ramp, int shade) {
  return uint8_t(16 + 16 * int(ramp) + (shade < 0 ? 0 : shade > 15 ? 15 : shade));
}

Palette WorldPalette(const WorldLook& look);
// The world's palette with its foliage and accent ramps made livelier for sprites.
Palette FeaturePalette(const WorldLook& look);
Palette SidePalette(const Rgb& team);
// The palette model features are drawn with ("palettes\%s_textures.pcx").
Palette ModelPalette();

// Writes "palettes\<name>.pcx": a 128 x 128 picture of the 256 colours.
bool WritePalettePcx(const std::string& name, const Palette& palette);

}  // namespace demodata
