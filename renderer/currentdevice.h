#pragma once
// A process-wide record of "the" device, for the few helpers that work without a
// device argument (texture-size fitting). Lock returns the device and holds the
// record's use lock until Unlock.

class IZephDevice;

class ZephCurrentDevice {
 public:
  static void Set(IZephDevice* device);
  static IZephDevice* Lock();
  static void Unlock();
};
