// Every device draws the same scene; the pixels must match the committed images.

#include <gtest/gtest.h>

#include "platform/dx6/adapters.h"
#include "platform/os/paths.h"
#include "renderer/d3ddevice.h"
#include "renderer/glidedevice.h"
#include "renderer/softwaredevice.h"
#include "renderer/tests/goldenscene.h"
#include "testsupport/zephtestsupport.h"

namespace {

TEST(GoldenScene, SoftwareDevice) {
  RecordingTarget target;
  ZephSoftwareDevice device;
  // The software device presents to a RecordingTarget at the scene size, and its frame is compared
  // with the "software" image.
  ASSERT_EQ(device.Open(nullptr, &target, "", goldenscene::kWidth, goldenscene::kHeight, 16, 0), 1);
  goldenscene::expectGolden(goldenscene::draw(device), "software");
  device.EndFrame();
}

TEST(GoldenScene, Direct3DDevice) {
  // Resetting gives the fake default adapter; the target's present size is set to the scene size
  // before the D3D device opens on it.
  dx6::resetAdapters();
  RecordingTarget target;
  target.m_size = PresentSize{goldenscene::kWidth, goldenscene::kHeight};
  ZephD3DDevice device;
  ASSERT_EQ(
      device.OpenEx(nullptr, &target, "", goldenscene::kWidth, goldenscene::kHeight, 16, 1, 0), 1);
  goldenscene::expectGolden(goldenscene::draw(device), "d3d");
  device.EndFrame();
}

TEST(GoldenScene, GlideDevice) {
  ZephGlideDevice device;
  // Glide opens without a present target at a fixed 320x200, and reads back from its board for the
  // "glide" comparison.
  ASSERT_EQ(device.OpenEx(nullptr, nullptr, "", 320, 200, 16, 1, 1), 1);
  goldenscene::expectGolden(goldenscene::draw(device), "glide");
  device.EndFrame();
}

}  // namespace
