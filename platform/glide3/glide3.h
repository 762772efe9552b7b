#pragma once
// The Glide 3.x subset of libglide3x.so: the types, constants and exported
// functions the Glide device binds by name at run time. The library draws with
// the software rasteriser into in-memory colour and depth buffers; a board
// description (glide3board.h) says what the virtual board offers.

#include <cstdint>

namespace glide3 {

using FxU32 = uint32_t;
using FxI32 = int32_t;
using FxBool = int32_t;
using GrContext = uintptr_t;

// grGet queries.
constexpr FxU32 GR_MAX_TEXTURE_SIZE = 0x0A;
constexpr FxU32 GR_MAX_TEXTURE_ASPECT_RATIO = 0x0B;
constexpr FxU32 GR_NUM_BOARDS = 0x0F;
constexpr FxU32 GR_NUM_TMU = 0x13;
constexpr FxU32 GR_TEXTURE_ALIGN = 0x24;
// grGetString queries.
constexpr FxU32 GR_HARDWARE = 0xA1;
constexpr FxU32 GR_VERSION = 0xA4;

// Vertex layout parameters.
constexpr FxU32 GR_PARAM_XY = 0x01;
constexpr FxU32 GR_PARAM_Z = 0x02;
constexpr FxU32 GR_PARAM_Q = 0x04;
constexpr FxU32 GR_PARAM_PARGB = 0x30;
constexpr FxU32 GR_PARAM_ST0 = 0x40;
constexpr FxU32 GR_PARAM_ST1 = 0x41;
constexpr FxU32 GR_PARAM_ST2 = 0x42;
constexpr FxU32 GR_PARAM_ENABLE = 1;

// Drawing modes of the vertex-array calls.
constexpr FxU32 GR_POINTS = 0;
constexpr FxU32 GR_LINE_STRIP = 1;
constexpr FxU32 GR_LINES = 2;
constexpr FxU32 GR_TRIANGLE_STRIP = 4;
constexpr FxU32 GR_TRIANGLE_FAN = 5;
constexpr FxU32 GR_TRIANGLES = 6;

// Combine functions, factors, locals and others.
constexpr FxI32 GR_COMBINE_FUNCTION_ZERO = 0;
constexpr FxI32 GR_COMBINE_FUNCTION_LOCAL = 1;
constexpr FxI32 GR_COMBINE_FUNCTION_SCALE_OTHER = 3;
constexpr FxI32 GR_COMBINE_FACTOR_ZERO = 0;
constexpr FxI32 GR_COMBINE_FACTOR_ONE = 8;

constexpr FxI32 GR_TEXFMT_RGB_332 = 0x0;
constexpr FxI32 GR_TEXFMT_P_8 = 0x5;
constexpr FxI32 GR_TEXFMT_RGB_565 = 0xA;
constexpr FxI32 GR_TEXFMT_ARGB_1555 = 0xB;
constexpr FxI32 GR_TEXFMT_ARGB_4444 = 0xC;
constexpr FxU32 GR_MIPMAPLEVELMASK_BOTH = 3;
constexpr FxU32 GR_TEXTABLE_PALETTE = 2;
constexpr FxU32 GR_PASSTHRU = 3;  // grEnable / grDisable: the board's video pass-through
constexpr FxU32 GR_RESOLUTION_NONE = 0xFF;

struct GrTexInfo {
  FxI32 smallLodLog2;
  FxI32 largeLodLog2;
  FxI32 aspectRatioLog2;  // log2 width - log2 height
  FxI32 format;
  void* data;
};

struct GrResolution {
  FxI32 resolution;
  FxI32 refresh;
  FxI32 numColorBuffers;
  FxI32 numAuxBuffers;
};

// Screen sizes of the resolution codes 0 to 15.
struct ResolutionSize {
  int32_t width;
  int32_t height;
};
inline constexpr ResolutionSize kResolutions[16] = {
    {320, 200},  {320, 240},   {400, 256},   {512, 384}, {640, 200}, {640, 350},
    {640, 400},  {640, 480},   {800, 600},   {960, 720}, {856, 480}, {512, 256},
    {1024, 768}, {1280, 1024}, {1600, 1200}, {400, 300}};

// The version values the library carries in place of a version resource,
// answered by its export GlideVersionValue for these keys.
inline constexpr const char* kFileVersionKey = "\\StringFileInfo\\040904E4\\FileVersion";
inline constexpr const char* kSubsystemKey = "\\StringFileInfo\\040904E4\\Graphics Subsystem";

}  // namespace glide3
