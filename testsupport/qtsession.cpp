/*
 * Starts the framework for a test and installs a scripted user; teardown runs in reverse: main
 * window destroyed, user removed, framework terminated.
 */
#include "testsupport/qtsession.h"

#include <gtest/gtest.h>

#include "platform/afx/wnd.h"

namespace testsupport {

QtSession::QtSession(CWinApp* app) : m_app(app) {
  static char name[] = "afxtest";
  static char* argv[] = {name, nullptr};
  static int argc = 1;
  EXPECT_TRUE(AfxWinInit(argc, argv));
  m_user = std::make_unique<ScriptedUser>();
}

QtSession::~QtSession() {
  if (m_app->m_pMainWnd) m_app->m_pMainWnd->DestroyWindow();
  m_user.reset();
  AfxWinTerm();
}

}  // namespace testsupport
