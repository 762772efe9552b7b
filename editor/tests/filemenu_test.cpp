// The File menu in the whole main window on the demo data: Recent Files keeps a map
// whose file is there, whatever stopped its open, and the menu opens however often
// its list changed.
#include "editor/resource.h"
#include "editor/tests/demoframetest.h"
#include "mapmodel/textfield.h"
#include "platform/afx/recentfilelist.h"
#include "platform/afx/winapp.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class FileMenuTest : public DemoFrameTest {
 protected:
  // A copy of the demo's crossing, as "duel.zmp" in the folder (ending in '/').
  static std::string CopyOfCrossing(const std::string& folder) {
    const std::string package = folder + "duel.zmp";
    fs::copy_file(DemoPath("ambervale_crossing.zmp"), package);
    return package;
  }
  void Edit(const char* name) {
    CopyField(Map().Mission().name, name);
    Doc().SetModifiedFlag();
  }

  // --- The File menu, as the user clicks it ---
  QMenu* OpenFileMenu() {
    auto* window = qobject_cast<QMainWindow*>(m_frame->GetWidget());
    QMenuBar* bar = window->menuBar();
    QAction* title = nullptr;
    for (QAction* action : bar->actions()) {
      if (action->text() == "&File") title = action;
    }
    EXPECT_NE(nullptr, title);
    if (!title) return nullptr;
    const QPoint at = bar->mapTo(window, bar->actionGeometry(title).center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(title->menu()->isVisible());
    return title->menu();
  }
  // The recent files the open menu offers, in order, as it shows them.
  static std::vector<std::string> RecentShown(QMenu* menu) {
    std::vector<std::string> shown;
    for (QAction* action : menu->actions()) {
      const UINT id = action->data().toUInt();
      if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_FILE4 && action->isEnabled())
        shown.push_back(action->text().toStdString());
    }
    return shown;
  }
  static void ClickRecent(QMenu* menu, int index) {
    for (QAction* action : menu->actions()) {
      if (action->data().toUInt() == ID_FILE_MRU_FILE1 + UINT(index)) {
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          menu->actionGeometry(action).center());
        return;
      }
    }
    ADD_FAILURE() << "no recent file " << index << " in the menu";
  }
  static void CloseMenu(QMenu* menu) { testsupport::pressKeyInWindow(menu, Qt::Key_Escape); }
  CRecentFileList& Recent() { return *m_app->GetRecentFileList(); }
  std::vector<std::string> RecentList() {
    std::vector<std::string> paths;
    for (int i = 0; i < Recent().GetSize(); ++i) {
      if (!Recent()[i].empty()) paths.push_back(Recent()[i]);
    }
    return paths;
  }
};

// With unsaved changes, a map chosen from Recent Files: Cancel at the save prompt, or
// a map of another world, keeps its entry; an entry whose file is gone, or is a
// folder now, leaves. The map and its changes stay in every case.
TEST_F(FileMenuTest, RecentFilesKeepAMapWhoseFileIsThereWhateverStoppedItsOpen) {
  StartWith("ambervale_crossing.zmp");
  const std::string other = CopyOfCrossing(m_out.path());
  const std::string lake = DemoPath("frostmere_lake.zmp");
  const std::string folder = m_out / "folder.zmp";
  fs::create_directory(folder);
  const std::string missing = m_out / "missing.zmp";
  for (const std::string& path : {missing, folder, lake, other}) Recent().Add(path);
  Edit("Edited");

  const std::string prompt = "Landrith: Save changes to ambervale_crossing.zmp?";
  struct Case {
    const char* what;
    int index;
    int answer;
    std::vector<std::string> messages;
    std::vector<std::string> recent;
  };
  const std::vector<Case> cases = {
      {"Cancel at the save prompt", 0, IDCANCEL, {prompt}, {other, lake, folder, missing}},
      {"a map of another world",
       1,
       IDNO,
       {prompt,
        "World Mismatch: This map is made for the world type frostmere and is not compatible "
        "with the current world type of ambervale.  Reload Landrith if you wish to open this "
        "map."},
       {other, lake, folder, missing}},
      {"a folder in the file's place",
       2,
       IDNO,
       {prompt, "Error: Cannot open " + folder + ": the file cannot be read."},
       {other, lake, missing}},
      {"a file that is gone",
       2,
       IDNO,
       {prompt, "Landrith: Cannot open the file " + missing + "."},
       {other, lake}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_user->m_messageBoxes.script(c.answer);
    const size_t before = m_user->m_messageBoxes.count();
    ClickRecent(OpenFileMenu(), c.index);
    EXPECT_EQ(c.messages, MessagesSince(before));
    EXPECT_EQ(c.recent, RecentList());
    EXPECT_STREQ("Edited", Map().Mission().name);
    EXPECT_TRUE(Doc().IsModified());
  }
  QMenu* menu = OpenFileMenu();
  EXPECT_EQ((std::vector<std::string>{"&1 " + other, "&2 " + lake}), RecentShown(menu));
  CloseMenu(menu);
}

// The menu's update rebuilds the recent-file items it shows: opened again after the
// list lost entries, and after it gained one, it shows the list as it is now.
TEST_F(FileMenuTest, TheFileMenuOpensAfterTheRecentListShrankAndAfterItGrew) {
  StartWith("ambervale_crossing.zmp");
  const std::string crossing = DemoPath("ambervale_crossing.zmp");
  const std::string first = m_out / "first.zmp";
  const std::string second = m_out / "second.zmp";
  for (const std::string& path : {first, second, crossing}) Recent().Add(path);

  QMenu* menu = OpenFileMenu();
  EXPECT_EQ((std::vector<std::string>{"&1 " + crossing, "&2 " + second, "&3 " + first}),
            RecentShown(menu));
  ClickRecent(menu, 1);  // gone: it leaves the list
  menu = OpenFileMenu();
  EXPECT_EQ((std::vector<std::string>{"&1 " + crossing, "&2 " + first}), RecentShown(menu));
  ClickRecent(menu, 1);
  menu = OpenFileMenu();
  EXPECT_EQ((std::vector<std::string>{"&1 " + crossing}), RecentShown(menu));
  CloseMenu(menu);

  const std::string copy = m_out / "copy.zmp";
  m_user->ChooseFile(copy);
  PressCtrl(Qt::Key_A);
  menu = OpenFileMenu();
  EXPECT_EQ((std::vector<std::string>{"&1 " + copy, "&2 " + crossing}), RecentShown(menu));
  ClickRecent(menu, 1);  // opens the crossing again, first in the list now
  EXPECT_EQ(crossing, Doc().GetPathName());
  menu = OpenFileMenu();
  EXPECT_EQ((std::vector<std::string>{"&1 " + crossing, "&2 " + copy}), RecentShown(menu));
  CloseMenu(menu);
}

}  // namespace
