#pragma once
// Library-wide helpers that work beside the devices.

#include <cstdint>
#include <functional>

struct ZephDisplayMode;

// Box-filters one texture level of format 1 to 4 into a smaller one.
void ZephDownsample(int format, int sourceWidth, int sourceHeight, const void* sourcePixels,
                    int targetWidth, int targetHeight, int targetPitch, void* targetPixels);

// Adjusts a wanted texture size to the capabilities of the current device.
void ZephFitTextureSize(int wantedWidth, int wantedHeight, int* outWidth, int* outHeight);

// Message text of a surface, 3D, COM or device-manager result code.
const char* ZephErrorText(uint32_t result);

// The window sizes a windowed device offers (at 16 bits) on a screen of this many
// pixels; returns the count written.
int ZephWindowedModes(int64_t screenPixels, ZephDisplayMode* modes);

// Writes a 24-bit BMP screenshot through a temporary file renamed over the
// target; readRow fills one row (top row 0) as blue, green, red bytes.
using ZephScreenshotRow = std::function<void(int32_t row, uint8_t* bgr)>;
bool ZephWriteScreenshot(const char* path, int32_t width, int32_t height,
                         const ZephScreenshotRow& readRow);
// One row of 555 pixels as blue, green, red bytes (each channel's 5 bits at the top).
void ZephRow555ToBgr(const uint16_t* pixels, int32_t width, uint8_t* bgr);
