#pragma once
// The placement preview of the map section chosen in the catalogue: its picture as
// a device texture, which the map view draws under the mouse, and the heights of its
// border cells, against which the map view matches the map around the place where
// it would be pasted.
#include "renderer/zephdevice.h"

#include <cstdint>
#include <string>
#include <vector>

struct SectionPreview {
  int32_t width = 0;  // pixels: cells x 16
  int32_t height = 0;
  std::string path;
  ZephTexture texture = nullptr;  // null when the section's picture cannot be loaded
  // Height bytes of the border cells, each as long as its side of the section: the
  // left and right columns top to bottom, the top and bottom rows left to right.
  std::vector<uint8_t> leftEdge;
  std::vector<uint8_t> topEdge;
  std::vector<uint8_t> rightEdge;
  std::vector<uint8_t> bottomEdge;
};
