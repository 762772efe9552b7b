// Sprite textures of feature types and placed units: GAF sequences coloured with a
// world's feature palette, and models rendered with a side's palette.
//
// The sprite renderer joins the library together with the model-instance drawing it
// stands on. Until then every sprite comes back without a texture and with size 0,
// which is what the callers already get for a sprite whose source cannot be read.
#include "mapmodel/mapdata.h"

SpriteTexture MapData::CreateGafTexture(const char*, const char*, const char*) {
  return {};
}

SpriteTexture MapData::CreateFeatureModelTexture(const char*) {
  return {};
}

SpriteTexture MapData::CreateUnitTexture(const char*, const char*) {
  return {};
}
