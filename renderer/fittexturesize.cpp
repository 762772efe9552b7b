/*
 * Fits a wanted texture size to the current device: it rounds to powers of two and squares the
 * size when the device asks for that, clamps each side to the device's range, then widens the
 * shorter side until the side ratio fits; with no device the size passes through unchanged.
 */
#include <algorithm>

#include "renderer/currentdevice.h"
#include "renderer/zephdevice.h"
#include "renderer/zephlibrary.h"

namespace {

int nextPowerOfTwo(int value) {
  // Doubles from 1, so 100 gives 128 and anything up to 1 gives 1; the cap at 1 << 30 keeps the
  // shift from overflowing int.
  int p = 1;
  while (p < value && p < (1 << 30)) p <<= 1;
  return p;
}

}  // namespace

void ZephFitTextureSize(int wantedWidth, int wantedHeight, int* outWidth, int* outHeight) {
  int width = wantedWidth;
  int height = wantedHeight;
  // Unlock below runs even when Lock returns null.
  IZephDevice* device = ZephCurrentDevice::Lock();
  if (device != nullptr) {
    if (device->GetCaps(ZEPH_CAP_POW2)) {
      width = nextPowerOfTwo(width);
      height = nextPowerOfTwo(height);
    }
    if (device->GetCaps(ZEPH_CAP_SQUARE)) width = height = std::max(width, height);
    // The upper bound is never below the lower one, as std::clamp requires, even if the device
    // reports a maximum under its minimum.
    width = std::clamp(
        width, device->GetCaps(ZEPH_CAP_MIN_WIDTH),
        std::max(device->GetCaps(ZEPH_CAP_MIN_WIDTH), device->GetCaps(ZEPH_CAP_MAX_WIDTH)));
    height = std::clamp(
        height, device->GetCaps(ZEPH_CAP_MIN_HEIGHT),
        std::max(device->GetCaps(ZEPH_CAP_MIN_HEIGHT), device->GetCaps(ZEPH_CAP_MAX_HEIGHT)));
    const int maxAspect = std::max(1, device->GetCaps(ZEPH_CAP_MAX_ASPECT));
    // Sides of at least 1 keep the doubling finite.
    width = std::max(width, 1);
    height = std::max(height, 1);
    // Integer ratio: with maxAspect 8, 256 by 16 gives 16, so height becomes 32, the ratio is 8
    // and the loop stops.
    while (std::max(width, height) / std::min(width, height) > maxAspect) {
      if (width < height)
        width *= 2;
      else
        height *= 2;
    }
  }
  ZephCurrentDevice::Unlock();
  *outWidth = width;
  *outHeight = height;
}
