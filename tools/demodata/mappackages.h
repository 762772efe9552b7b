#pragma once
// The map packages of the set: the good ones saved as the editor saves a map, the
// damaged ones from members written one by one by the map model's writers and
// packed with zlib as a saved package is.
#include "tools/demodata/demoset.h"
#include "tools/demodata/terrain.h"

#include <filesystem>

namespace demodata {

// Writes every package of the set into `maps`, using `work` for the members. The
// set's archives must be mounted: the terrain pictures make each map's minimap.
// Changes the current folder.
bool WriteMapPackages(const DemoSet& set, const std::filesystem::path& work,
                      const std::filesystem::path& maps, const TerrainContext& context);

}  // namespace demodata
