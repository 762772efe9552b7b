#pragma once
// The world and side palettes of the game data, read once at start-up: for each world
// under "sections\" its feature palette and main palette, and for each side of
// "gamedata\sidedata.tdf" its unit palette. Each comes as the file's four-byte
// entries and as 16-bit RGB 555 values for the sprite textures.
#include "mapmodel/namedpalette.h"

#include <string_view>
#include <vector>

class PaletteTables {
 public:
  // The worlds in the file system's listing order, then the sides.
  void LoadWorlds();

  // The first record whose name (for sides: name or name prefix) equals the given one
  // without regard to case; null when none does.
  const NamedPalette16* FindWorldFeaturePalette(std::string_view world) const;
  const NamedPaletteRGBA* FindWorldFeaturePaletteRGBA(std::string_view world) const;
  const NamedPalette16* FindWorldPalette(std::string_view world) const;
  const NamedPaletteRGBA* FindWorldPaletteRGBA(std::string_view world) const;
  const NamedPalette16* FindSidePalette(std::string_view side) const;
  const NamedPaletteRGBA* FindSidePaletteRGBA(std::string_view side) const;

 private:
  void LoadSides();

  std::vector<NamedPaletteRGBA> m_worldFeaturesRGBA;
  std::vector<NamedPalette16> m_worldFeatures16;
  std::vector<NamedPaletteRGBA> m_worldsRGBA;
  std::vector<NamedPalette16> m_worlds16;
  std::vector<NamedPaletteRGBA> m_sidesRGBA;
  std::vector<NamedPalette16> m_sides16;
};
