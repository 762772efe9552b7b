#pragma once
// Tests that touch settings keep the store in a fresh folder of their own.

#include <gtest/gtest.h>

#include <string>

#include "testsupport/scratchsettings.h"

class ScratchSettingsTest : public testing::Test {
 protected:
  testsupport::ScratchSettings settings_;
  // The settings folder, free for the test's other files; folder_ without its
  // closing '/'.
  const testsupport::TempFolder& scratch_ = settings_.folder();
  const std::string folder_ = scratch_.folder().string();
};
