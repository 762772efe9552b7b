#pragma once
// The software device with its whole-frame loops (clear, and the 565 conversion
// to the full-screen surface) moving eight pixels per step with SSE2, the x86-64
// baseline; other processors get the same results from plain loops. The straight
// 555 copy is the plain device's row copy, already as wide as memory allows.

#include "renderer/softwaredevice.h"

// Adds the two wide software entries when the processor reports the wide integer
// instructions.
void ZephRegisterMMX(ZephManager* manager);

class ZephMMXDevice : public ZephSoftwareDevice {
 public:
  ZephMMXDevice() = default;
  ~ZephMMXDevice() override = default;

  void Clear(uint32_t color, int target, int depth) override;
  int CopyToSurface565(const dx6::SurfaceDesc& surface) override;
};
