#pragma once
// Landrith started headless as its entry starts it, with a settings store of the
// test's own and a scripted user answering every modal question.
#include "editor/landrithapp.h"
#include "editor/mainframe.h"
#include "testsupport/modalhook_fake.h"
#include "testsupport/scratchsettings.h"

#include <gtest/gtest.h>
#include <QApplication>

#include <memory>

class LandrithFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }

  void TearDown() override {
    if (app && app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
    user.reset();
    app.reset();
    AfxWinTerm();
  }

  void Start() {
    app = std::make_unique<CLandrithApp>();
    static char name[] = "Landrith";
    static char* argv[] = {name, nullptr};
    static int argc = 1;
    ASSERT_TRUE(AfxWinInit(argc, argv));
    user = std::make_unique<testsupport::ScriptedUser>();
    ASSERT_TRUE(app->InitApplication());
    ASSERT_TRUE(app->InitInstance());
    frame = dynamic_cast<CMainFrame*>(app->m_pMainWnd);
    ASSERT_NE(nullptr, frame);
    Settle();
  }

  static void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

  testsupport::ScratchSettings settings;
  std::unique_ptr<CLandrithApp> app;
  std::unique_ptr<testsupport::ScriptedUser> user;
  CMainFrame* frame = nullptr;
};
