#pragma once
// A map view started headless as start-up leaves it once the world and size are
// chosen: a software device on a recording target, the view's fixed textures and a
// new map, without archives, windows or dialogs.
#include "editor/landrithapp.h"
#include "editor/landrithview.h"
#include "renderer/softwaredevice.h"
#include "testsupport/qtsession.h"
#include "testsupport/scratchapp.h"
#include "testsupport/zephtestsupport.h"

#include <gtest/gtest.h>

#include <memory>

class StartedViewTest : public ::testing::Test {
 protected:
  // Registers the resources the view's textures are drawn from.
  void SetUp() override { ASSERT_TRUE(m_app.InitApplication()); }

  void StartView(const char* world = "green", int32_t widthUnits = 2, int32_t heightUnits = 2) {
    auto device = std::make_unique<ZephSoftwareDevice>();
    ASSERT_EQ(1, device->Open(nullptr, &m_target, "", m_target.m_size.width, m_target.m_size.height,
                              16, 0));
    m_view = std::make_unique<CLandrithView>();
    m_view->StartWithDevice(device.release(), world, widthUnits, heightUnits);
  }

  testsupport::ScratchApp m_game;
  CLandrithApp m_app;
  testsupport::QtSession m_session{&m_app};
  RecordingTarget m_target;  // outlives the view's device
  std::unique_ptr<CLandrithView> m_view;
};
