#pragma once
// A map on a started framework in a scratch folder, drawing through a software
// device that counts the textures made and released, with a catalogue of features
// the test fills.
#include "mapmodel/mapdata.h"
#include "mapmodel/mapgamedata.h"
#include "platform/os/text.h"
#include "renderer/softwaredevice.h"
#include "testsupport/scratchapp.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace maptest {

class CountingDevice : public ZephSoftwareDevice {
 public:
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

  int created = 0;
  int released = 0;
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

  std::optional<CatalogFeatureSource> FindCatalogFeature(std::string_view name) const override {
    for (auto it = features.rbegin(); it != features.rend(); ++it) {
      if (os::equalNoCase(it->first, name)) return it->second;
    }
    return std::nullopt;
  }
};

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
