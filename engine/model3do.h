#pragma once
// Layout of the game's ".3do" object files, shared by their reader and writer.
#include <cstdint>

namespace model3do {

constexpr uint32_t kHeaderSize = 52;
constexpr uint32_t kPrimitiveSize = 32;
// 163840 file units are 1.0.
constexpr double kUnitsPerOne = 163840.0;

// Header field offsets.
constexpr uint32_t kNextSiblingField = 44;
constexpr uint32_t kFirstChildField = 48;

// Primitive flag: the primitive has no texture.
constexpr uint32_t kUntextured = 1;

}  // namespace model3do
