#pragma once
// Tests that touch settings keep the store in a fresh folder of their own.

#include <gtest/gtest.h>

#include <string>

#include "testsupport/scratchsettings.h"

class ScratchSettingsTest : public testing::Test {
 protected:
  testsupport::ScratchSettings m_settings;
  // The settings folder, free for the test's other files; m_folder without its
  // closing '/'.
  const testsupport::TempFolder& m_scratch = m_settings.folder();
  const std::string m_folder = m_scratch.folder().string();
};
