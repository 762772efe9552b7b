#pragma once
// A Qt application for one test, with the settings store in a file of its own
// (tests run in parallel) and a scripted user answering every modal question.

#include <memory>

#include "platform/afx/winapp.h"
#include "testsupport/modalhook_fake.h"
#include "testsupport/scratchsettings.h"

namespace testsupport {

// Brings Qt up for the application object `app` and tears it down again.
class QtSession {
 public:
  explicit QtSession(CWinApp* app);
  ~QtSession();
  QtSession(const QtSession&) = delete;
  QtSession& operator=(const QtSession&) = delete;

  std::unique_ptr<ScriptedUser> m_user;

 private:
  CWinApp* m_app;
  ScratchSettings m_settings;
};

}  // namespace testsupport
