#pragma once
// What the virtual board of libglide3x.so offers. The library starts with the
// default board; tests change it through the library's export
// GlideConfigureBoard before opening a device.

#include <cstdint>

namespace glide3 {

struct BoardConfig {
  int32_t boards = 1;
  int32_t tmus = 2;
  uint32_t tmuMemory = 4u << 20;  // bytes of texture memory per TMU
  uint32_t textureAlign = 16;
  int32_t maxTextureSize = 256;
  int32_t maxAspectLog2 = 3;
  char boardName[64] = "Vendrak Virtual 3D";
  char fileVersion[32] = "3.10.00.0658";
  uint32_t resolutions = 0xFFFF;  // bit i: resolution code i is offered
  int32_t winOpenFails = 0;
  int32_t versionMissing = 0;  // no version values, as a damaged library
};

using ConfigureBoard = void (*)(const BoardConfig* config);  // null: the default board

}  // namespace glide3
