#pragma once
// The set's GAF files: feature sprites ("anims\*.gaf": trees, rocks, wrecks and
// the like, drawn in the palette ramps of the worlds' feature palettes) and the
// model textures ("textures\demotex.gaf": plating, grilles, glass and a ten-frame
// emblem per side), written with the engine's GAF writer.
#include "tools/demodata/demoset.h"

namespace demodata {

bool WriteSprites(const DemoSet& set, Archive archive);
bool WriteModelTextures(const DemoSet& set);

}  // namespace demodata
