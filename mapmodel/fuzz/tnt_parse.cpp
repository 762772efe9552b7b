// Fuzz harness: a terrain file from another user's map package or the game data.
// Parsing must give an image or a refusal, never a fault, a hang or an allocation
// beyond a small multiple of the file.
#include "mapmodel/tntimage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TntImage image;
  if (image.Parse({data, size}) != TntStatus::Ok) return 0;
  // Touch everything the callers read so the sanitizers see it.
  volatile uint32_t sum = 0;
  for (const MapCell& cell : image.cells) sum = sum + cell.height + cell.featureId;
  for (const MapTile& tile : image.tiles) sum = sum + tile.jpegId + tile.column + tile.row;
  for (const TntFeatureName& name : image.featureNames)
    sum = sum + uint32_t(name.index) + name.name.size();
  for (const auto& picture : {image.minimap, image.radar}) {
    if (!picture) continue;
    for (size_t i = 0; i < size_t(picture->width) * size_t(picture->height); ++i)
      sum = sum + picture->pixels[i];
  }
  image.FreeBuffers();
  return 0;
}
