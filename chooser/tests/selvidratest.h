#pragma once
// The chooser under test: a Qt session with a settings file, a current folder and
// a runtime folder of the test's own, and a user played by a function.

#include "chooser/selvidraapp.h"
#include "chooser/selvidradlg.h"
#include "chooser/selvidraresources.h"
#include "platform/afx/modalhook.h"
#include "platform/os/registry.h"
#include "testsupport/qtsession.h"
#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace selvidratest {

constexpr const char* kOptionsPath = "Software\\Vendrak Entertainment\\Zorvanes\\RendererOptions";

// Plays the user of the chooser's dialog with a function, on top of the scripted
// user (whose fake answers every message box).
class PlayingUser : public afx::ModalHook {
 public:
  explicit PlayingUser(std::function<void(CSelvidraDlg&)> play)
      : m_play(std::move(play)), m_previous(afx::SetModalHook(this)) {}
  ~PlayingUser() override { afx::SetModalHook(m_previous); }
  PlayingUser(const PlayingUser&) = delete;
  PlayingUser& operator=(const PlayingUser&) = delete;

  intptr_t RunDialog(CDialog& dialog) override {
    m_play(dynamic_cast<CSelvidraDlg&>(dialog));
    return 0;
  }
  intptr_t RunFileDialog(CFileDialog&) override { return IDCANCEL; }

 private:
  std::function<void(CSelvidraDlg&)> m_play;
  afx::ModalHook* m_previous;
};

class ChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path scratch = testsupport::testOutputFolder();
    std::filesystem::create_directories(scratch / "runtime");
    std::filesystem::permissions(scratch / "runtime", std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (scratch / "runtime").c_str(), 1);
    ASSERT_EQ(0, chdir(scratch.c_str()));
    m_session = std::make_unique<testsupport::QtSession>(&m_app);
    RegisterSelvidraResources();
  }
  void TearDown() override { m_session.reset(); }

  // Runs a dialog with the user's moves; returns its result.
  intptr_t Run(CSelvidraDlg& dialog, std::function<void(CSelvidraDlg&)> play) {
    PlayingUser user(std::move(play));
    return dialog.DoModal();
  }

  CSelvidraApp m_app;
  std::unique_ptr<testsupport::QtSession> m_session;
};

}  // namespace selvidratest
