#pragma once
// Library-wide helpers that work beside the devices.

#include <cstdint>

// Box-filters one texture level of format 1 to 4 into a smaller one.
void ZephDownsample(int format, int sourceWidth, int sourceHeight, const void* sourcePixels,
                    int targetWidth, int targetHeight, int targetPitch, void* targetPixels);

// Adjusts a wanted texture size to the capabilities of the current device.
void ZephFitTextureSize(int wantedWidth, int wantedHeight, int* outWidth, int* outHeight);

// Message text of a surface, 3D, COM or device-manager result code.
const char* ZephErrorText(uint32_t result);
