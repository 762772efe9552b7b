#pragma once
// The map packages of the set, written the way the editor saves a map: the five
// members made by the map model's writers in a folder of their own, "zmap\" below
// it, packed with zlib into "<maps>/<file>".
#include "tools/demodata/demoset.h"

#include <filesystem>

class IZephDevice;

namespace demodata {

// Writes every package of the set into `maps`, using `work` for the members. The
// set's archives must be mounted: the terrain pictures make each map's minimap.
// Changes the current folder.
bool WriteMapPackages(const DemoSet& set, const std::filesystem::path& work,
                      const std::filesystem::path& maps, IZephDevice& device);

}  // namespace demodata
