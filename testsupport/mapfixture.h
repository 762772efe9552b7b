#pragma once
// A map on a started framework in a scratch folder, drawing through a software
// device that counts the textures made and released, with a catalogue of features
// the test fills.
#include "engine/jpegimage.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/mapgamedata.h"
#include "mapmodel/textfield.h"
#include "platform/os/text.h"
#include "renderer/softwaredevice.h"
#include "testsupport/scratchapp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace maptest {

// One drawing call the map made: a draw mode, the colour key or a sprite.
struct DrawCall {
  enum Kind { Mode, ColorKey, Sprite } kind;
  uint32_t value = 0;  // the mode or the key
  ZephTexture texture = nullptr;
  ZephVertex corners[4] = {};
};

// A software device that counts the textures made and released and records the
// drawing calls before drawing them (unopened, it draws nothing).
class CountingDevice : public ZephSoftwareDevice {
 public:
  void SetDrawMode(int mode) override {
    calls.push_back({DrawCall::Mode, uint32_t(mode)});
    ZephSoftwareDevice::SetDrawMode(mode);
  }
  void SetColorKey(uint32_t color) override {
    calls.push_back({DrawCall::ColorKey, color});
    ZephSoftwareDevice::SetColorKey(color);
  }
  void DrawSprite(ZephTexture texture, const ZephVertex* vertices) override {
    DrawCall call{DrawCall::Sprite, 0, texture};
    std::copy_n(vertices, 4, call.corners);
    calls.push_back(call);
    ZephSoftwareDevice::DrawSprite(texture, vertices);
  }
  ZephTexture CreateTexture(int format, int width, int height, const void* pixels, int mipmap,
                            ZephPalette palette) override {
    ZephTexture texture =
        ZephSoftwareDevice::CreateTexture(format, width, height, pixels, mipmap, palette);
    if (texture) ++created;
    return texture;
  }
  void ReleaseTexture(ZephTexture* texture) override {
    if (texture && *texture) ++released;
    ZephSoftwareDevice::ReleaseTexture(texture);
  }
  int live() const { return created - released; }
  std::vector<DrawCall> Sprites() const {
    std::vector<DrawCall> sprites;
    for (const DrawCall& call : calls) {
      if (call.kind == DrawCall::Sprite) sprites.push_back(call);
    }
    return sprites;
  }

  int created = 0;
  int released = 0;
  std::vector<DrawCall> calls;
};

// A window of a fixed size for an opened device; frames are read back from the
// device's draw buffer.
class StillTarget : public PresentTarget {
 public:
  StillTarget(int32_t width, int32_t height) : m_size{width, height} {}
  PresentSize clientSize() const override { return m_size; }
  void present(const uint16_t*, int32_t, int32_t, int32_t, PresentLayout) override {}
  PresentPoint mousePosition() const override { return {}; }
  void showSystemCursor(bool) override {}

 private:
  PresentSize m_size;
};

// A catalogue unit or building as the fake holds it.
struct FakeCatalogUnit {
  std::string modelPath;
  std::string unitClass;
  std::string name;
  UnitDefaults defaults;
};

class FakeGameData : public MapGameData {
 public:
  std::vector<std::pair<std::string, CatalogFeatureSource>> features;
  std::vector<FakeCatalogUnit> units;
  std::vector<FakeCatalogUnit> buildings;

  std::vector<CatalogUnitEntry> CatalogUnits() override {
    std::vector<CatalogUnitEntry> entries;
    for (FakeCatalogUnit& unit : units)
      entries.push_back({unit.modelPath, unit.unitClass, unit.name, &unit.defaults});
    for (const FakeCatalogUnit& building : buildings)
      entries.push_back({building.modelPath, building.unitClass, building.name, nullptr});
    return entries;
  }
  std::vector<NamedPalette16> featurePalettes;
  std::vector<NamedPaletteRGBA> worldPalettes;
  std::vector<NamedPalette16> sidePalettes;
  ZephTexture defaultSprite = nullptr;

  std::optional<CatalogFeatureSource> FindCatalogFeature(std::string_view name) const override {
    for (auto it = features.rbegin(); it != features.rend(); ++it) {
      if (os::equalNoCase(it->first, name)) return it->second;
    }
    return std::nullopt;
  }
  const NamedPalette16* FindWorldFeaturePalette(std::string_view world) const override {
    return Find(featurePalettes, world);
  }
  const NamedPaletteRGBA* FindWorldPaletteRGBA(std::string_view world) const override {
    return Find(worldPalettes, world);
  }
  const NamedPalette16* FindSidePalette(std::string_view side) const override {
    return Find(sidePalettes, side);
  }
  ZephTexture DefaultFeatureTexture() const override { return defaultSprite; }

 private:
  template <typename Palette>
  static const Palette* Find(const std::vector<Palette>& palettes, std::string_view name) {
    for (const Palette& palette : palettes) {
      if (os::equalNoCase(palette.name, name) || os::equalNoCase(palette.prefix, name))
        return &palette;
    }
    return nullptr;
  }
};

// A palette whose every entry is the filler colour, with the given entries set.
struct PaletteEntry {
  int index;
  uint8_t red, green, blue;
};
inline NamedPaletteRGBA PaletteRGBA(const char* name, PaletteEntry filler,
                                    std::initializer_list<PaletteEntry> entries) {
  NamedPaletteRGBA palette;
  CopyField(palette.name, name);
  for (int i = 0; i < 256; ++i) {
    palette.colors[4 * i] = filler.red;
    palette.colors[4 * i + 1] = filler.green;
    palette.colors[4 * i + 2] = filler.blue;
  }
  for (const PaletteEntry& e : entries) {
    palette.colors[4 * e.index] = e.red;
    palette.colors[4 * e.index + 1] = e.green;
    palette.colors[4 * e.index + 2] = e.blue;
  }
  return palette;
}
inline NamedPalette16 Palette16(const char* name, const char* prefix = "") {
  NamedPalette16 palette;
  CopyField(palette.name, name);
  CopyField(palette.prefix, prefix);
  for (int i = 0; i < 256; ++i) palette.colors[i] = uint16_t(i * 0x41 & 0x7FFF);
  return palette;
}

// Writes a terrain picture of solid greys through the file system: grey(x, y) gives
// each pixel's level. Greys in blocks of 8 x 8 come back from the JPEG exactly.
template <typename Grey>
void WriteGreyTerrain(const testsupport::ScratchApp& app, uint32_t jpegId, int32_t width,
                      int32_t height, Grey grey) {
  std::filesystem::create_directories(app.folder / "terrain");
  std::vector<uint8_t> rgb;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) rgb.insert(rgb.end(), 3, uint8_t(grey(x, y)));
  }
  char path[32];
  std::snprintf(path, sizeof path, "terrain\\%08x.jpg", jpegId);
  ASSERT_EQ(1, JpegImage::WriteFile(path, rgb.data(), width, height, 100, nullptr));
}

// A terrain picture of two tiles, 64 x 32 pixels. The right tile is grey 64
// throughout. The left one is grey 128 in blocks of 8 x 8 except its top-left block
// and its right block column, which are grey 192. (Levels lie in the middle of their
// five-bit steps, so the 1555 texels hold exactly 64, 128 and 192.)
inline int TwoTileGrey(int32_t x, int32_t y) {
  if (x >= 32) return 68;
  const bool light = (x < 8 && y < 8) || x >= 24;
  return light ? 196 : 132;
}
inline void WriteTwoTilePicture(const testsupport::ScratchApp& app, uint32_t jpegId) {
  WriteGreyTerrain(app, jpegId, 64, 32, TwoTileGrey);
}

// Marker textures belong to the view; the map only hands them on.
inline ZephTexture FakeMarker(int player) {
  return reinterpret_cast<ZephTexture>(uintptr_t(0x1000 + player));
}

struct MapFixture {
  testsupport::ScratchApp app;
  CountingDevice device;
  FakeGameData gameData;
  ZephTexture markers[MapData::kPlayerCount];
  std::unique_ptr<MapData> map;

  MapFixture() {
    for (int i = 0; i < MapData::kPlayerCount; ++i) markers[i] = FakeMarker(i);
    FreshMap();
  }
  // A new map object in place of the current one, in the same folder, as a reader
  // of files the old one wrote would make it.
  void FreshMap() {
    map.reset();
    map = std::make_unique<MapData>(&device, "", "Greenworld", markers, &gameData);
  }
  // A texture as the map's sprite makers would hand one over.
  ZephTexture MakeTexture() {
    const uint16_t pixel = 0x8000;
    return device.CreateTexture(ZEPH_FORMAT_ARGB1555, 1, 1, &pixel, 0, nullptr);
  }
};

}  // namespace maptest
