#pragma once
// A Qt application for one test, with the settings store in a file of its own
// (tests run in parallel) and a scripted user answering every modal question.

#include "platform/afx/modalhook_fake.h"
#include "platform/afx/winapp.h"
#include "platform/afx/wnd.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace afxtest {

// A folder of the running test's own, emptied on the test's first call only, so
// the settings file made there at set-up stays while the test adds files.
inline std::filesystem::path ScratchFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::filesystem::path dir = std::filesystem::path(VENDRAK_TEST_BINARY_DIR) / "scratch" /
                                    (std::string(info->test_suite_name()) + "." + info->name());
  static std::filesystem::path prepared;
  if (prepared != dir) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    prepared = dir;
  }
  return dir;
}

inline std::string ScratchFile(const std::string& name) {
  return (ScratchFolder() / name).string();
}

// Brings Qt up for the application object `app` and tears it down again.
class QtSession {
 public:
  explicit QtSession(CWinApp* app) : m_app(app) {
    setenv("VENDRAK_REGISTRY_FILE", ScratchFile("registry.reg").c_str(), 1);
    static char name[] = "afxtest";
    static char* argv[] = {name, nullptr};
    static int argc = 1;
    EXPECT_TRUE(AfxWinInit(argc, argv));
    user = std::make_unique<afx::ScriptedUser>();
  }
  ~QtSession() {
    if (m_app->m_pMainWnd) m_app->m_pMainWnd->DestroyWindow();
    user.reset();
    AfxWinTerm();
  }
  QtSession(const QtSession&) = delete;
  QtSession& operator=(const QtSession&) = delete;

  std::unique_ptr<afx::ScriptedUser> user;

 private:
  CWinApp* m_app;
};

}  // namespace afxtest
