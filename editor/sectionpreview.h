#pragma once
// The placement preview of the map section chosen in the catalogue: its picture as
// a device texture, which the map view draws under the mouse, and the heights of its
// border cells, against which the map view matches the map around the place where
// it would be pasted.
#include "mapmodel/tntimage.h"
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
  // Why the section cannot be pasted, as the status bar says it; empty when it can. A
  // preview with a fault has no picture and no edges.
  std::string fault;
};

// Why a section whose terrain file loaded so cannot be pasted: "this section has no
// terrain grid" for the older forms, "this section's terrain file is of an unknown
// version (0x00003000)" and the like; empty when it can be pasted.
std::string SectionPasteFault(const LoadedTnt& loaded);
