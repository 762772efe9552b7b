#pragma once
// The software device with its 565 conversion to the full-screen surface moving
// eight pixels per step with SSE2, the x86-64 baseline; other processors get the
// same results from a plain loop. Clear and the straight 555 copy are the plain
// device's, which already run at the speed of memory.

#include "renderer/softwaredevice.h"

// Adds the two wide software entries when the processor reports the wide integer
// instructions.
void ZephRegisterMMX(ZephManager* manager);

class ZephMMXDevice : public ZephSoftwareDevice {
 public:
  ZephMMXDevice() = default;
  ~ZephMMXDevice() override = default;

  int CopyToSurface565(const dx6::SurfaceDesc& surface) override;
};
