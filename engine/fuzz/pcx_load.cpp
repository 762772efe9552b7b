// Fuzz harness: a PCX image from game data or a map package. Decoding must give
// an image or a refusal, never a fault, a hang or a huge allocation.
#include "engine/pcx.h"
#include "support/heap.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PcxImage image;
  if (Pcx::DecodeMemory(data, size, image) == 1) {
    // Touch every byte so the sanitizers see the whole image.
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < size_t(image.width) * size_t(image.height); ++i)
      sum = uint8_t(sum + image.pixels[i]);
    sum = uint8_t(sum + image.palette[767]);
    Vendrak_Free(image.pixels);
    Vendrak_Free(image.palette);
  }
  return 0;
}
