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
    if (m_app && m_app->m_pMainWnd) m_app->m_pMainWnd->DestroyWindow();
    m_user.reset();
    m_app.reset();
    AfxWinTerm();
  }

  void Start() {
    m_app = std::make_unique<CLandrithApp>();
    static char name[] = "Landrith";
    static char* argv[] = {name, nullptr};
    static int argc = 1;
    ASSERT_TRUE(AfxWinInit(argc, argv));
    m_user = std::make_unique<testsupport::ScriptedUser>();
    ASSERT_TRUE(m_app->InitApplication());
    ASSERT_TRUE(m_app->InitInstance());
    m_frame = dynamic_cast<CMainFrame*>(m_app->m_pMainWnd);
    ASSERT_NE(nullptr, m_frame);
    Settle();
  }

  static void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

  testsupport::ScratchSettings m_settings;
  std::unique_ptr<CLandrithApp> m_app;
  std::unique_ptr<testsupport::ScriptedUser> m_user;
  CMainFrame* m_frame = nullptr;
};
