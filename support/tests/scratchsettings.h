#pragma once
// Tests that touch settings keep the store in a fresh folder of their own, so
// that they never see each other's values (each test runs in its own process,
// several at once) or the user's.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/os/tests/tempfolder.h"

class ScratchSettingsTest : public testing::Test {
 protected:
  ScratchSettingsTest() { setenv("VENDRAK_REGISTRY_FILE", (scratch_ / "registry.reg").c_str(), 1); }
  ~ScratchSettingsTest() override { unsetenv("VENDRAK_REGISTRY_FILE"); }

  os::testing::TempFolder scratch_;
  // The folder without its closing '/'.
  const std::string folder_ = scratch_.path().substr(0, scratch_.path().size() - 1);
};
