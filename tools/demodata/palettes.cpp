/*
 * Builds 256-colour palettes that share one layout and writes a palette as a PCX swatch picture.
 * Each palette is a sixteen-step grey scale followed by fifteen sixteen-shade ramps. The four
 * palette kinds differ only in the four colours they hand to makePalette for ramps 0 to 3.
 */
#include "tools/demodata/palettes.h"

#include "engine/pcx.h"
#include "tools/demodata/demofiles.h"

#include <algorithm>
#include <vector>

namespace demodata {

namespace {

// The ramps every palette shares, from kRampBark on.
constexpr Rgb kCommonRamps[] = {
    {110, 74, 42},    // bark
    {128, 128, 140},  // stone
    {214, 190, 130},  // sand
    {50, 96, 180},    // water
    {180, 60, 40},    // rust
    {120, 140, 160},  // steel
    {70, 130, 60},    // moss
    {120, 80, 150},   // dusk
    {230, 130, 40},   // ember
    {170, 220, 240},  // ice
    {232, 224, 206},  // bone
};

// Shade 0 is a quarter of the colour, shade 15 a little brighter than the colour.
Rgb shadeOf(const Rgb& colour, int shade) {
  // Level 160 is the colour itself, reached at shade 12; shade 0 gives 40/160 and shade 15 gives
  // 190/160, so red 180 becomes 45 at shade 0 and 213 at shade 15, capped at 255.
  const int level = 40 + 10 * shade;
  const auto scale = [&](uint8_t c) { return uint8_t(std::min(255, c * level / 160)); };
  return {scale(colour.red), scale(colour.green), scale(colour.blue)};
}

Palette makePalette(const Rgb& ground, const Rgb& second, const Rgb& accent, const Rgb& foliage) {
  Palette palette{};
  // Indices 0 to 15 are greys in steps of 17, so index 0 is black and index 15 is 255 white.
  for (int i = 0; i < 16; ++i)
    palette[size_t(i)] = {uint8_t(17 * i), uint8_t(17 * i), uint8_t(17 * i)};
  const Rgb own[] = {ground, second, accent, foliage};
  for (int ramp = 0; ramp < 15; ++ramp) {
    // Ramps 0 to 3 take the four arguments and ramps 4 to 14 take the shared table, filling
    // indices 16 to 255.
    const Rgb& colour = ramp < 4 ? own[ramp] : kCommonRamps[ramp - 4];
    for (int shade = 0; shade < 16; ++shade)
      palette[Shade(Ramp(ramp), shade)] = shadeOf(colour, shade);
  }
  return palette;
}

Rgb livelier(const Rgb& colour) {
  // Adds a quarter plus 8, capped at 255, so 70 becomes 95.
  const auto lift = [](uint8_t c) { return uint8_t(std::min(255, c + c / 4 + 8)); };
  return {lift(colour.red), lift(colour.green), lift(colour.blue)};
}

}  // namespace

Palette WorldPalette(const WorldLook& look) {
  return makePalette(look.low, look.high, look.accent, look.foliage);
}

Palette FeaturePalette(const WorldLook& look) {
  return makePalette(look.low, look.high, livelier(look.accent), livelier(look.foliage));
}

Palette SidePalette(const Rgb& team) {
  return makePalette({110, 110, 110}, team, {70, 80, 90}, {96, 110, 60});
}

Palette ModelPalette() {
  return makePalette({120, 110, 96}, {150, 146, 136}, {96, 84, 70}, {84, 110, 70});
}

bool WritePalettePcx(const std::string& name, const Palette& palette) {
  constexpr int kSide = 128, kSwatch = 8;
  std::vector<uint8_t> pixels(kSide * kSide);
  // The picture is a 16 by 16 grid of 8 x 8 swatches, so the swatch at row 3, column 5 shows index
  // 53.
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      pixels[size_t(y * kSide + x)] = uint8_t(y / kSwatch * 16 + x / kSwatch);
  uint8_t colours[Pcx::kPaletteSize];
  for (size_t i = 0; i < palette.size(); ++i) {
    colours[3 * i] = palette[i].red;
    colours[3 * i + 1] = palette[i].green;
    colours[3 * i + 2] = palette[i].blue;
  }
  const std::string path = "palettes\\" + name + ".pcx";
  if (!MakeParentFolders(path) ||
      Pcx::Write(path.c_str(), pixels.data(), kSide, kSide, colours) != 1)
    return Failed("cannot write", path);
  return true;
}

}  // namespace demodata
