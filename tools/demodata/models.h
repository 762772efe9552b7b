#pragma once
// The set's 3D models ("objects3d\*.3do"): units, buildings, wrecks and monuments
// built from boxes, wedges and pyramids, coloured from the palettes' ramps and in
// part textured from "textures\*.gaf" (see sprites.h), written with the engine's
// ".3do" writer.
#include "tools/demodata/demoset.h"

#include <string>
#include <vector>

struct ModelNode;

namespace demodata {

// The model tree of a recipe; the caller frees it with Model::Free.
ModelNode* BuildModel(const ModelRecipe& recipe);
bool WriteModels(const DemoSet& set, Archive archive);

// Texture names the models use that are not sides' logos.
std::vector<std::string> ModelTextureNames();

}  // namespace demodata
