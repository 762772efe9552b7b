#pragma once
// The palettes of the game data as the map view keeps them: one record per world
// feature palette, world palette and side, found by name (sides also by their name
// prefix). Sprite textures take the 16-bit form, the minimap and radar colour search
// the four-byte form.
#include <cstddef>
#include <cstdint>

struct NamedPaletteRGBA {
  static constexpr size_t kNameSize = 256;

  char name[kNameSize] = {};     // world or side
  char prefix[kNameSize] = {};   // the side's name prefix; empty for worlds
  uint8_t colors[256 * 4] = {};  // red, green, blue, 0
};

struct NamedPalette16 {
  static constexpr size_t kNameSize = 256;

  char name[kNameSize] = {};
  char prefix[kNameSize] = {};
  uint16_t colors[256] = {};  // RGB 555, bit 15 clear
};

// A four-byte palette entry as an RGB 555 colour without the alpha bit.
constexpr uint16_t PaletteColor555(uint8_t red, uint8_t green, uint8_t blue) {
  return uint16_t((red & 0xF8) << 7 | (green & 0xF8) << 2 | blue >> 3);
}

// 256 four-byte entries (red, green, blue, 0) as 256 RGB 555 colours.
inline void PaletteTo555(const uint8_t* rgba, uint16_t* colors) {
  for (size_t i = 0; i < 256; ++i)
    colors[i] = PaletteColor555(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]);
}
