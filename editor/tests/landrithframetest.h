#pragma once
// Landrith started headless as its entry starts it, with a settings store of the
// test's own, game data in a folder of the test's own and a scripted user answering
// every modal question: OK in the start-up Scenario dialog unless the test says
// otherwise.
#include "editor/dataarchives.h"
#include "editor/itemview.h"
#include "editor/landrithapp.h"
#include "editor/landrithview.h"
#include "editor/mainframe.h"
#include "editor/resource.h"
#include "gamefs/qovafilesystem.h"
#include "testsupport/modalhook_fake.h"
#include "testsupport/scratchsettings.h"
#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <memory>
#include <string>

class LandrithFrameTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }

  void TearDown() override {
    if (m_app && m_app->m_pMainWnd) m_app->m_pMainWnd->DestroyWindow();
    m_user.reset();
    m_app.reset();
    AfxWinTerm();
    SetDataFolder("");
  }

  // Game files on the disk of the data folder, beside its archive; written before
  // Start they reach the catalogue.
  void WriteGameFile(const std::string& path, const std::string& text) const {
    m_data.write(path, text);
  }

  // Start-up needs one archive to mount; the game files lie on the disk beside it.
  // A test that brings its own data folder names it before Start.
  void Start() {
    if (m_dataFolder.empty()) {
      m_dataFolder = m_data.path();
      const std::string tree = m_data / "archive";
      m_data.write("archive/readme.txt", "fixture");
      ASSERT_EQ(1, QovaFileSystem::Pack(tree.c_str(), (m_data / "fixture.ufo").c_str(), nullptr, 0,
                                        0, nullptr));
    }
    SetDataFolder(m_dataFolder);
    m_app = std::make_unique<CLandrithApp>();
    static char name[] = "Landrith";
    static char* argv[] = {name, nullptr, nullptr};
    static int argc = 1;
    argv[1] = m_commandLinePath.empty() ? nullptr : m_commandLinePath.data();
    argc = m_commandLinePath.empty() ? 1 : 2;
    ASSERT_TRUE(AfxWinInit(argc, argv));
    m_user = std::make_unique<testsupport::ScriptedUser>();
    m_user->ClickInDialog(IDD_SCENARIO, IDOK);
    if (m_playScenario) m_user->PlayInDialog(IDD_SCENARIO, m_playScenario);
    ASSERT_TRUE(m_app->InitApplication());
    ASSERT_TRUE(m_app->InitInstance());
    m_frame = dynamic_cast<CMainFrame*>(m_app->m_pMainWnd);
    ASSERT_NE(nullptr, m_frame);
    Settle();
    // Start-up's last step starts the catalogue's selection timer, whose first tick
    // routes commands to the map view: tests begin where the user does, after it.
    QElapsedTimer waited;
    waited.start();
    while (m_frame->GetActiveView() != g_pLandrithView && waited.elapsed() < 5000)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }

  // Moves the catalogue caret to the item and waits for the selection tick, which runs
  // on the catalogue's 100 ms timer, to handle it; a loaded machine may take its time.
  static void ChooseInCatalogue(CatalogItem item) {
    g_pItemView->Tree().SelectItem(g_pItemView->TreeItemOf(item));
    QElapsedTimer waited;
    waited.start();
    while (g_pItemView->TickedItem() != item && waited.elapsed() < 20000)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }

  static void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

  testsupport::ScratchSettings m_settings;
  testsupport::TempFolder m_data;
  // Start-up makes the data folder current; the test's own comes back afterwards.
  testsupport::ScopedCurrentFolder m_current{std::filesystem::current_path()};
  std::string m_dataFolder;                      // empty: m_data with a small archive
  std::string m_commandLinePath;                 // a package named on the command line
  std::function<void(CDialog&)> m_playScenario;  // what the user does in it before OK
  std::unique_ptr<CLandrithApp> m_app;
  std::unique_ptr<testsupport::ScriptedUser> m_user;
  CMainFrame* m_frame = nullptr;
};
