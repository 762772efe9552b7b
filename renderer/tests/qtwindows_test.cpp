// The Qt faces of the renderer: the built-in chooser dialog and the full-screen
// display window, driven on the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "platform/dx6/display.h"
#include "renderer/choosermodel.h"
#include "renderer/softwaredevice.h"
#include "renderer/zephmanager.h"

namespace {

// Each test runs in a process of its own and makes its application on the stack.
struct TestApplication {
  int argc = 1;
  char name[11] = "zeph_tests";
  char* argv[2] = {name, nullptr};
  QApplication app{argc, argv};
};

// Answers the next modal dialog: selects a row and presses a button.
void answerDialog(int row, QDialogButtonBox::StandardButton button) {
  QTimer::singleShot(0, [row, button] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QListWidget*>()->setCurrentRow(row);
    dialog->findChild<QDialogButtonBox*>()->button(button)->click();
  });
}

TEST(ZephQt, ChooserDialogReturnsTheSelectedLineOrCancel) {
  TestApplication test;
  ZephManager manager;
  manager.AddEntry(1, "Software (Windowed)", "Software Rendering in a window", 0x10001);
  manager.AddEntry(1, "Software (Full-Screen)", "Software Rendering", 0x10002);

  manager.SetFilter(0x10000);
  ZephChooserModel chosen(manager);
  answerDialog(1, QDialogButtonBox::Ok);
  EXPECT_EQ(ZephRunChooser(chosen), 1);

  manager.SetFilter(0x10000);
  ZephChooserModel cancelled(manager);
  answerDialog(1, QDialogButtonBox::Cancel);
  EXPECT_EQ(ZephRunChooser(cancelled), -1);
}

TEST(ZephQt, FullScreenDeviceShowsAndRemovesItsWindow) {
  TestApplication test;
  QApplication& app = test.app;
  dx6::DisplayConfig config;
  config.modes = {{64, 48, 16}};
  dx6::Display::instance()->configure(config);
  auto fullScreenWindows = [] {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) count += widget->isFullScreen() ? 1 : 0;
    return count;
  };
  {
    ZephSoftwareDevice device;
    ASSERT_EQ(device.Open(nullptr, nullptr, "", 64, 48, 16, 1), 1);
    app.processEvents();
    EXPECT_EQ(fullScreenWindows(), 1);
    device.Clear(0xFFFFFFFF, 1, 1);
    device.EndFrame();
    app.processEvents();
  }
  app.processEvents();
  EXPECT_EQ(fullScreenWindows(), 0);
}

}  // namespace
