// Fuzz harness: a scenario data file from another user's map package. Reading must
// end in the map and script or a refusal, never a fault, a hang or an allocation
// beyond a small multiple of the file; what was read must write back.
#include "mapmodel/fuzz/fuzzmap.h"
#include "mapmodel/mapgamedata.h"
#include "mapmodel/scenariofile.h"

#include <cstddef>
#include <cstdint>

namespace {

class Catalogue : public MapGameData {
 public:
  std::optional<CatalogFeatureSource> FindCatalogFeature(std::string_view) const override {
    return std::nullopt;
  }
  std::vector<CatalogUnitEntry> CatalogUnits() override {
    return {{"objects3d\\armtank.3do", "Tanks", "Arm Tank", &m_tank},
            {"objects3d\\armlab.3do", "Labs", "Arm Lab", nullptr}};
  }

 private:
  UnitDefaults m_tank;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Catalogue catalogue;
  mapfuzz::FuzzMap& fuzz = mapfuzz::TheMap();
  MapData& map = *fuzz.map;
  ScenarioFile file(&map, &catalogue);
  file.ReadImage({data, size});
  file.Write((fuzz.folder + "again.lrd").c_str());
  return 0;
}
