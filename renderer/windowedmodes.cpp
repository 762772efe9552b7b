/*
 * Lists the fixed 16-bit window sizes, smallest first, whose pixel count fits the given screen
 * area; the caller's array needs room for all eight.
 */
#include "renderer/zephdevice.h"
#include "renderer/zephlibrary.h"

int ZephWindowedModes(int64_t screenPixels, ZephDisplayMode* modes) {
  static const ZephDisplayMode sizes[] = {{320, 240, 16},   {512, 384, 16},  {640, 480, 16},
                                          {800, 600, 16},   {960, 720, 16},  {1024, 768, 16},
                                          {1280, 1024, 16}, {1600, 1200, 16}};
  int count = 0;
  for (const ZephDisplayMode& mode : sizes) {
    // The product is taken in 64 bits. On a 1024x768 screen (786432 pixels) the first six sizes
    // fit, and 6 is returned.
    if (static_cast<int64_t>(mode.width) * mode.height <= screenPixels) modes[count++] = mode;
  }
  return count;
}
