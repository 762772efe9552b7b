// The library's plain entry functions.

#include <new>
#include <string>

#include "platform/os/messagebox.h"
#include "renderer/zephmanager.h"

const char* const ZEPH_VERSION_TEXT = "0.93";

int ZephCheckVersion(int interfaceVersion, int, const char* expectedVersion) {
  // Only interface version 2 passes. Any other shows a message naming this library's version and
  // the expected one, with null written as empty text, and returns 0.
  if (interfaceVersion == 2) return 1;
  const std::string text = std::string("The Zeph .DLL (version ") + ZEPH_VERSION_TEXT +
                           ") is not compatible with thisapplication.  Version " +
                           (expectedVersion != nullptr ? expectedVersion : "") + " was expected.";
  os::messageBox(text, "Zeph Version Conflict", os::kButtonsOk);
  return 0;
}

IZephManager* ZephCreateManager() {
  // A failed allocation yields null rather than an exception.
  return new (std::nothrow) ZephManager;
}

void ZephDestroyManager(IZephManager* manager) {
  delete manager;
}

void ZephDestroyDevice(IZephDevice* device) {
  // The destructor is virtual, so the concrete device's destructor runs.
  delete device;
}
