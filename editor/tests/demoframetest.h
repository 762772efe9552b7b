#pragma once
// Landrith in the whole main window on the small demo game data, started with a map
// package on its command line as the user starts it, driven by the user's keys.
// Each test starts it itself, after whatever it prepares.
#include "editor/landrithview.h"
#include "editor/tests/landrithframetest.h"
#include "platform/afx/document.h"
#include "testsupport/keyboard.h"
#include "testsupport/tempfolder.h"
#include "tools/demodata/demoset.h"

#include <string>
#include <vector>

class DemoFrameTest : public LandrithFrameTest {
 protected:
  void SetUp() override { m_dataFolder = LANDRITH_TEST_DEMODATA; }

  static std::string DemoPath(const std::string& file) {
    return std::string(LANDRITH_TEST_DEMODATA) + "/" + demodata::kMapsFolder + "/" + file;
  }
  void StartWith(const std::string& file) { StartWithPackage(DemoPath(file)); }
  void StartWithPackage(const std::string& path) {
    m_commandLinePath = path;
    Start();
  }
  CDocument& Doc() { return *g_pLandrithView->GetDocument(); }
  MapData& Map() { return *g_pLandrithView->GetMap(); }
  // A menu command by its keys, as the user presses them in the main window.
  void PressCtrl(Qt::Key key) {
    testsupport::pressKeyInWindow(m_frame->GetWidget(), key, Qt::ControlModifier);
  }
  // The message boxes shown from the first-th on, as "caption: text".
  std::vector<std::string> MessagesSince(size_t first) const {
    std::vector<std::string> texts;
    const std::vector<os::MessageBoxRequest> shown = m_user->m_messageBoxes.shown();
    for (size_t i = first; i < shown.size(); ++i)
      texts.push_back(shown[i].caption + ": " + shown[i].text);
    return texts;
  }

  testsupport::TempFolder m_out;
};
