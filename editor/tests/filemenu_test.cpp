// The File menu in the whole main window on the demo data: Save As asks before it
// replaces the file it will write, and names that file; names outside ASCII show as
// typed; a "Maps" that cannot be made is reported; a save that fails says once which
// package and why, and keeps it; a save killed while it packs leaves nothing the next
// save keeps; a package another run of Landrith saved since is replaced only when the
// user says so, two saves at once never share their files, and a name saves as long
// as a package's path allows; Recent Files keeps a map whose file is there, whatever
// stopped its open; a pipe named like a package is refused, never waited on; and the
// menu opens however often its list changed.
#include "editor/landrithdoc.h"
#include "editor/resource.h"
#include "editor/tests/demoframetest.h"
#include "mapmodel/textfield.h"
#include "platform/afx/modalhook.h"
#include "platform/afx/recentfilelist.h"
#include "platform/afx/winapp.h"
#include "platform/os/qt/qtmessagebox.h"
#include "testsupport/files.h"
#include "testsupport/keyboard.h"
#include "testsupport/tracedchild.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A folder made immutable (chattr +i) for the object's life: nothing can be made,
// renamed or removed in it, not by root either.
class ImmutableFolder {
 public:
  explicit ImmutableFolder(const std::string& path) : m_path(path) { m_set = Set(true); }
  ~ImmutableFolder() {
    if (m_set) Set(false);
  }
  bool IsSet() const { return m_set; }
  const std::string& Why() const { return m_why; }

 private:
  bool Set(bool immutable) {
    const int fd = open(m_path.c_str(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (!done) m_why = std::strerror(errno);
    if (fd >= 0) close(fd);
    return done;
  }

  std::string m_path;
  std::string m_why;
  bool m_set = false;
};

// A small tmpfs on the folder for the object's life.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& path) : m_path(path) {
    m_mounted = mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m") == 0;
    if (!m_mounted) m_why = std::strerror(errno);
  }
  // Detached even while the program still holds a package on it open.
  ~SmallDisk() {
    if (m_mounted) umount2(m_path.c_str(), MNT_DETACH);
  }
  bool IsMounted() const { return m_mounted; }
  const std::string& Why() const { return m_why; }
  // A file that takes every byte left on the disk.
  void Fill(const std::string& file) const {
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::vector<char> block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {}
    while (write(fd, block.data(), 1) > 0) {}
    close(fd);
  }

 private:
  std::string m_path;
  std::string m_why;
  bool m_mounted = false;
};

// The user at the real modal windows (Qt's file dialogs, and its message boxes when
// they are shown) for the object's life: the modal hook steps aside, and each modal
// window that comes up gets the next play. A window that comes up after the last
// play is a failure, and is closed so that the test goes on.
class ModalPlayer {
 public:
  using Play = std::function<void(QWidget* window)>;
  explicit ModalPlayer(std::vector<Play> plays)
      : m_plays(plays.begin(), plays.end()), m_hook(afx::SetModalHook(nullptr)) {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      QWidget* window = QApplication::activeModalWidget();
      if (!window || std::find(m_seen.begin(), m_seen.end(), window) != m_seen.end()) return;
      m_seen.emplace_back(window);
      if (m_plays.empty()) {
        ADD_FAILURE() << "a window no play was for: " << window->windowTitle().toStdString();
        window->close();
        return;
      }
      const Play play = m_plays.front();
      m_plays.pop_front();
      play(window);
    });
    m_timer.start(10);
  }
  ~ModalPlayer() { afx::SetModalHook(m_hook); }
  ModalPlayer(const ModalPlayer&) = delete;
  ModalPlayer& operator=(const ModalPlayer&) = delete;

  // The plays no window came up for.
  size_t Unplayed() const { return m_plays.size(); }

 private:
  std::deque<Play> m_plays;
  afx::ModalHook* m_hook;
  std::vector<QPointer<QWidget>> m_seen;
  QTimer m_timer;
};

// In a file dialog: the name typed over the one offered, then Enter.
ModalPlayer::Play typeName(const std::string& name) {
  return [name](QWidget* dialog) {
    EXPECT_NE(nullptr, qobject_cast<QFileDialog*>(dialog));
    testsupport::pressKeyInWindow(dialog, Qt::Key_A, Qt::ControlModifier);
    testsupport::typeIntoWindow(dialog, name);
    testsupport::pressKeyInWindow(dialog, Qt::Key_Return);
  };
}
ModalPlayer::Play pressEscape() {
  return [](QWidget* window) { testsupport::pressKeyInWindow(window, Qt::Key_Escape); };
}
// In a message box: its text is kept, then the button of that label is clicked.
ModalPlayer::Play answerBox(const QString& label, QString* text) {
  return [label, text](QWidget* window) {
    auto* box = qobject_cast<QMessageBox*>(window);
    ASSERT_NE(nullptr, box);
    *text = box->text();
    for (QAbstractButton* button : box->buttons()) {
      if (button->text().remove('&') == label) return button->click();
    }
    ADD_FAILURE() << "no button " << label.toStdString() << " in: " << text->toStdString();
    box->close();
  };
}

// Qt's own message boxes for the object's life, the scripted ones again afterwards.
class QtBoxesShown {
 public:
  QtBoxesShown() : m_previous(os::setMessageBoxBackend(nullptr)) { os::qt::installMessageBoxes(); }
  ~QtBoxesShown() { os::setMessageBoxBackend(m_previous); }
  QtBoxesShown(const QtBoxesShown&) = delete;
  QtBoxesShown& operator=(const QtBoxesShown&) = delete;

 private:
  os::MessageBoxBackend* m_previous;
};

class FileMenuTest : public DemoFrameTest {
 protected:
  // The demo data in a folder of the test's own as Landrith's program folder, with
  // its "Maps" or without; the folder, ending in '/'.
  std::string OwnProgramFolder(bool withMaps = true) {
    const std::string folder = m_out / "landrith/";
    fs::copy(LANDRITH_TEST_DEMODATA, folder, fs::copy_options::recursive);
    if (!withMaps) fs::remove_all(folder + demodata::kMapsFolder);
    m_dataFolder = folder;
    return folder;
  }
  // File > Save As by its keys, with the user's plays at the modal windows that come
  // up; the messages the scripted boxes showed.
  std::vector<std::string> SaveAs(std::vector<ModalPlayer::Play> plays) {
    const size_t before = m_user->m_messageBoxes.count();
    ModalPlayer player(std::move(plays));
    PressCtrl(Qt::Key_A);
    EXPECT_EQ(0u, player.Unplayed()) << "windows that did not come up";
    return MessagesSince(before);
  }
  QString Title() const { return m_frame->GetWidget()->windowTitle(); }

  // A copy of the demo's crossing, as "duel.zmp" in the folder (ending in '/').
  static std::string CopyOfCrossing(const std::string& folder) {
    const std::string package = folder + "duel.zmp";
    fs::copy_file(DemoPath("ambervale_crossing.zmp"), package);
    return package;
  }
  // A package in a folder "elsewhere/" of the test's own, and link.zmp in maps leading
  // to it: the path of the package.
  std::string LinkedCrossing(const std::string& maps) {
    const std::string elsewhere = m_out / "elsewhere/";
    fs::create_directory(elsewhere);
    const std::string real = CopyOfCrossing(elsewhere);
    fs::create_symlink(real, maps + "link.zmp");
    return real;
  }
  void Edit(const char* name) {
    CopyField(Map().Mission().name, name);
    Doc().SetModifiedFlag();
  }
  // File > Save by its keys; the messages it showed.
  std::vector<std::string> Save() {
    const size_t before = m_user->m_messageBoxes.count();
    PressCtrl(Qt::Key_S);
    return MessagesSince(before);
  }
  // File > Save As by its keys; the messages it showed.
  std::vector<std::string> SaveAs() {
    const size_t before = m_user->m_messageBoxes.count();
    PressCtrl(Qt::Key_A);
    return MessagesSince(before);
  }
  // File > Open of the package, as the user opens it; the mission name of the map.
  std::string OpenedMissionName(const std::string& package) {
    m_user->ChooseFile(package);
    PressCtrl(Qt::Key_O);
    EXPECT_EQ(package, Doc().GetPathName());
    return Map().Mission().name;
  }
  static std::vector<std::string> Listing(const std::string& folder) {
    return testsupport::folderNames(folder);
  }

  // Everything below the working folders of saves beside the packages, by folder.
  std::map<std::string, std::vector<std::string>> WorkingFiles() const {
    std::map<std::string, std::vector<std::string>> files;
    for (const std::string& name : Listing(m_out.path()))
      if (name.starts_with("tmp_lndr")) files[name] = testsupport::treeNames(m_out / name);
    return files;
  }
  // The working folders in a folder.
  static std::vector<std::string> WorkingFoldersIn(const std::string& folder) {
    std::vector<std::string> names = Listing(folder);
    std::erase_if(names, [](const std::string& name) { return !name.starts_with("tmp_lndr"); });
    return names;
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
  // The items the menu shows for these paths, newest first.
  static std::vector<std::string> MenuItems(const std::vector<std::string>& paths) {
    std::vector<std::string> items;
    for (size_t i = 0; i < paths.size(); ++i)
      items.push_back(RecentFileMenuText(int(i + 1), paths[i]).toStdString());
    return items;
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

// Save As writes the name typed with ".zmp" added, or made ".zmp" when it is typed in
// another case; another extension is part of the name and gets ".zmp" too. Before
// that file is replaced the dialog asks about it, and No leaves it byte for byte.
TEST_F(FileMenuTest, SaveAsAsksBeforeReplacingTheFileItWillWrite) {
  const std::string maps = OwnProgramFolder() + "Maps/";
  const std::string crossing = maps + "ambervale_crossing.zmp";
  const std::string keep = maps + "keep.zmp";
  fs::copy_file(crossing, keep);
  StartWithPackage(crossing);
  const std::vector<uint8_t> kept = testsupport::readBytes(keep);
  Edit("Changed");
  const std::string question = "Save As: keep.zmp already exists.\nDo you want to replace it?";

  for (const char* typed : {"keep", "keep.ZMP", "keep.zmp"}) {
    SCOPED_TRACE(typed);
    m_user->m_messageBoxes.script(IDNO);
    EXPECT_EQ(std::vector<std::string>{question}, SaveAs({typeName(typed), pressEscape()}));
    EXPECT_EQ(kept, testsupport::readBytes(keep));
    EXPECT_EQ("ambervale_crossing.zmp - Landrith", Title());
    EXPECT_EQ(std::vector<std::string>{crossing}, RecentList());
    EXPECT_TRUE(Doc().IsModified());
  }

  EXPECT_EQ(std::vector<std::string>{}, SaveAs({typeName("keep.zmpx")}));
  EXPECT_EQ(kept, testsupport::readBytes(keep));
  EXPECT_TRUE(MapData::CheckPackage((maps + "keep.zmpx.zmp").c_str()).Loads());
  EXPECT_EQ("keep.zmpx.zmp - Landrith", Title());
  EXPECT_EQ((std::vector<std::string>{maps + "keep.zmpx.zmp", crossing}), RecentList());
  const std::vector<uint8_t> zmpx = testsupport::readBytes(maps + "keep.zmpx.zmp");
  Edit("Changed again");
  m_user->m_messageBoxes.script(IDNO);
  EXPECT_EQ(
      std::vector<std::string>{
          "Save As: keep.zmpx.zmp already exists.\nDo you want to replace it?"},
      SaveAs({typeName("keep.zmpx"), pressEscape()}));
  EXPECT_EQ(zmpx, testsupport::readBytes(maps + "keep.zmpx.zmp"));

  // Yes replaces the file asked about, and that is the file the title names.
  Edit("Replaced");
  m_user->m_messageBoxes.script(IDYES);
  EXPECT_EQ(std::vector<std::string>{question}, SaveAs({typeName("keep.ZMP")}));
  EXPECT_NE(kept, testsupport::readBytes(keep));
  EXPECT_EQ("keep.zmp - Landrith", Title());
  EXPECT_EQ(keep, RecentList().front());
  EXPECT_FALSE(Doc().IsModified());
  EXPECT_EQ((std::vector<std::string>{"ambervale_capitals.zmp", "ambervale_crossing.zmp",
                                      "damaged_terrain.zmp", "frostmere_lake.zmp", "keep.zmp",
                                      "keep.zmpx.zmp", "no_information.zmp"}),
            Listing(maps));
}

// A package opened under another extension than ".zmp" is saved under its own name,
// not over the ".zmp" package beside it.
TEST_F(FileMenuTest, SaveWritesThePackageTheDocumentNames) {
  const std::string other = m_out / "duel.ZMPX";
  fs::copy_file(DemoPath("ambervale_crossing.zmp"), other);
  const std::string beside = CopyOfCrossing(m_out.path());
  const std::vector<uint8_t> before = testsupport::readBytes(other);
  StartWithPackage(other);
  Edit("Saved");
  EXPECT_EQ(std::vector<std::string>{}, Save());
  EXPECT_NE(before, testsupport::readBytes(other));
  EXPECT_EQ(before, testsupport::readBytes(beside));
  EXPECT_FALSE(Doc().IsModified());
}

// A name with letters outside ASCII, typed into Save As, shows as typed in the title,
// the save prompts and Recent Files, and the map opens from there.
TEST_F(FileMenuTest, ANameOutsideAsciiShowsAsTypedAndOpensFromRecentFiles) {
  const std::string maps = OwnProgramFolder() + "Maps/";
  StartWithPackage(maps + "ambervale_crossing.zmp");
  const std::string name = "carté_über_日本";
  const std::string path = maps + name + ".zmp";
  Edit("Carte");
  EXPECT_EQ(std::vector<std::string>{}, SaveAs({typeName(name)}));
  EXPECT_TRUE(MapData::CheckPackage(path.c_str()).Loads());
  EXPECT_EQ(path, Doc().GetPathName());
  EXPECT_EQ(QString::fromStdString(name + ".zmp - Landrith"), Title());

  Edit("Carte again");
  {
    const QtBoxesShown boxes;
    QString prompt;
    {
      ModalPlayer player({answerBox("Cancel", &prompt)});
      PressCtrl(Qt::Key_N);
      EXPECT_EQ(0u, player.Unplayed());
    }
    EXPECT_EQ(QString::fromStdString("Save changes to " + name + ".zmp?"), prompt);
    QString question;
    SaveAs({typeName(name), answerBox("No", &question), pressEscape()});
    EXPECT_EQ(QString::fromStdString(name + ".zmp already exists.\nDo you want to replace it?"),
              question);
  }

  EXPECT_EQ(std::vector<std::string>{}, SaveAs({typeName("plain")}));
  QMenu* menu = OpenFileMenu();
  const std::vector<std::string> shown = RecentShown(menu);
  EXPECT_EQ(MenuItems({maps + "plain.zmp", path, maps + "ambervale_crossing.zmp"}), shown);
  ASSERT_EQ(3u, shown.size());
  EXPECT_TRUE(shown[1].ends_with("/" + name + ".zmp")) << shown[1];
  ClickRecent(menu, 1);
  EXPECT_EQ(path, Doc().GetPathName());
  EXPECT_STREQ("Carte", Map().Mission().name);
  EXPECT_EQ(QString::fromStdString(name + ".zmp - Landrith"), Title());
  EXPECT_EQ((std::vector<std::string>{path, maps + "plain.zmp", maps + "ambervale_crossing.zmp"}),
            RecentList());
  EXPECT_EQ(0u, m_user->m_messageBoxes.count());
}

// Save As a name that differs only in case from a package there replaces that package,
// and the title and Recent Files name it as the disk spells it: after a restart, Recent
// Files opens it.
TEST_F(FileMenuTest, SaveAsAnotherCaseOfAPackageNamesThePackageAsTheDiskSpellsIt) {
  const std::string maps = OwnProgramFolder() + "Maps/";
  const std::string crossing = maps + "ambervale_crossing.zmp";
  const std::string package = maps + "newmap.zmp";
  fs::copy_file(DemoPath("frostmere_lake.zmp"), package);
  StartWithPackage(crossing);
  Edit("Renamed");
  m_user->m_messageBoxes.script(IDYES);
  EXPECT_EQ(std::vector<std::string>{"Save As: NewMap.zmp already exists.\nDo you want to "
                                     "replace it?"},
            SaveAs({typeName("NewMap")}));
  EXPECT_EQ(package, Doc().GetPathName());
  EXPECT_EQ("newmap.zmp - Landrith", Title());
  EXPECT_EQ((std::vector<std::string>{package, crossing}), RecentList());
  EXPECT_EQ((std::vector<std::string>{"ambervale_capitals.zmp", "ambervale_crossing.zmp",
                                      "damaged_terrain.zmp", "frostmere_lake.zmp", "newmap.zmp",
                                      "no_information.zmp"}),
            Listing(maps));

  // Closed as the user closes it, and started again without a map to open.
  m_frame->ExecuteCommand(ID_APP_EXIT);
  Settle();
  m_app->ExitInstance();
  m_user.reset();
  m_app.reset();
  m_commandLinePath.clear();
  Start();
  QMenu* menu = OpenFileMenu();
  EXPECT_EQ(MenuItems({package, crossing}), RecentShown(menu));
  ClickRecent(menu, 0);
  EXPECT_EQ(package, Doc().GetPathName());
  EXPECT_STREQ("Renamed", Map().Mission().name);
  EXPECT_EQ("newmap.zmp - Landrith", Title());
  EXPECT_EQ((std::vector<std::string>{package, crossing}), RecentList());
  EXPECT_EQ(0u, m_user->m_messageBoxes.count());
}

// A package named in another case than the disk spells it, on the command line, in
// File > Open or in Recent Files as an earlier run left it, opens, and the title and
// Recent Files name it as the disk spells it.
TEST_F(FileMenuTest, APackageOpenedByAnotherCaseOfItsNameIsNamedAsTheDiskSpellsIt) {
  const std::string maps = OwnProgramFolder() + "Maps/";
  const std::string crossing = maps + "ambervale_crossing.zmp";
  const std::string second = maps + "second_map.zmp";
  fs::copy_file(crossing, second);
  const std::string secondTyped = maps + "Second_Map.ZMP";
  const std::string crossingTyped = m_out / "landrith/MAPS/Ambervale_Crossing.zmp";

  StartWithPackage(crossingTyped);
  EXPECT_EQ(crossing, Doc().GetPathName());
  EXPECT_EQ("ambervale_crossing.zmp - Landrith", Title());
  EXPECT_EQ(std::vector<std::string>{crossing}, RecentList());

  m_user->ChooseFile(secondTyped);
  PressCtrl(Qt::Key_O);
  EXPECT_EQ(second, Doc().GetPathName());
  EXPECT_EQ("second_map.zmp - Landrith", Title());
  EXPECT_EQ((std::vector<std::string>{second, crossing}), RecentList());

  Recent().Remove(0);
  Recent().Add(secondTyped);
  ClickRecent(OpenFileMenu(), 0);
  EXPECT_EQ(second, Doc().GetPathName());
  EXPECT_EQ("second_map.zmp - Landrith", Title());
  EXPECT_EQ((std::vector<std::string>{second, crossing}), RecentList());
  EXPECT_EQ(0u, m_user->m_messageBoxes.count());
}

// With "Maps" missing and its folder write-protected, Yes to making it says that it
// could not be made and why, and the save stops there with the map and its changes.
// Once the folder takes files again, Yes makes it and the save goes on in it.
TEST_F(FileMenuTest, AMapsFolderThatCannotBeMadeIsReportedAndStopsTheSave) {
  const std::string program = OwnProgramFolder(false);
  Start();
  Edit("Kept");
  const std::string maps = program + "Maps";
  const std::string question = "Landrith: The directory '" + maps +
                               "' does not exist.  All user created maps must be placed in "
                               "this directory to work properly.  Should I create it for you?";
  {
    const ImmutableFolder locked(program);
    if (!locked.IsSet()) GTEST_SKIP() << "cannot make a folder immutable here: " << locked.Why();
    for (Qt::Key key : {Qt::Key_S, Qt::Key_A}) {
      m_user->m_messageBoxes.script(IDYES);
      const size_t before = m_user->m_messageBoxes.count();
      PressCtrl(key);
      EXPECT_EQ((std::vector<std::string>{question,
                                          "Error: The directory '" + maps +
                                              "' could not be created: the folder or the file "
                                              "is write-protected.  The map has not been saved."}),
                MessagesSince(before));
    }
    EXPECT_EQ(std::vector<std::string>{}, m_user->m_fileDialogTitles);
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_FALSE(fs::exists(maps));
  }
  m_user->m_messageBoxes.script(IDYES);
  m_user->ChooseFile(maps + "/kept");
  EXPECT_EQ(std::vector<std::string>{question}, Save());
  EXPECT_EQ(maps + "/kept.zmp", Doc().GetPathName());
  EXPECT_FALSE(Doc().IsModified());
}

// A map opened from another folder is saved there when Maps cannot be made: the
// message says why Maps is missing, and the save goes on.
TEST_F(FileMenuTest, AMapsFolderThatCannotBeMadeStopsOnlySavesThatGoIntoIt) {
  const std::string program = OwnProgramFolder(false);
  const std::string package = CopyOfCrossing(m_out.path());
  StartWithPackage(package);
  Edit("Saved elsewhere");
  const std::string maps = program + "Maps";
  {
    const ImmutableFolder locked(program);
    if (!locked.IsSet()) GTEST_SKIP() << "cannot make a folder immutable here: " << locked.Why();
    m_user->m_messageBoxes.script(IDYES);
    EXPECT_EQ((std::vector<std::string>{
                  "Landrith: The directory '" + maps +
                      "' does not exist.  All user created maps must be placed in this directory "
                      "to work properly.  Should I create it for you?",
                  "Error: The directory '" + maps +
                      "' could not be created: the folder or the file is write-protected."}),
              Save());
  }
  EXPECT_FALSE(Doc().IsModified());
  EXPECT_FALSE(fs::exists(maps));
  EXPECT_EQ("Saved elsewhere", OpenedMissionName(package));
}

// A message that names a file of 250 bytes wraps inside its box.
TEST_F(FileMenuTest, AMessageNamingALongFileNameWrapsInsideItsBox) {
  StartWith("ambervale_crossing.zmp");
  const std::string path = m_out / (std::string(246, 'n') + ".zmp");
  testsupport::writeBytes(path, {});
  Recent().Add(path);
  QString text;
  qreal widestLine = 1;
  int room = 0;
  {
    const QtBoxesShown boxes;
    ModalPlayer player({[&](QWidget* window) {
      if (const auto* shown = window->findChild<QTextEdit*>()) {
        widestLine = shown->document()->idealWidth();
        room = std::min(shown->viewport()->width(), window->width() - shown->x());
      }
      answerBox("OK", &text)(window);
    }});
    testsupport::pressKeyInWindow(OpenFileMenu(), Qt::Key_1);
    EXPECT_EQ(0u, player.Unplayed());
  }
  EXPECT_EQ(QString::fromStdString("Cannot open " + path +
                                   ": its path is too long (a map package's path can have at "
                                   "most 259 bytes, this one has " +
                                   std::to_string(path.size()) + ")."),
            text);
  EXPECT_LE(widestLine, room);
}

// A save into a folder that cannot be written, or onto a full disk: one message names
// the package and the system's reason (the folder, where the folder refuses); the
// package stays byte for byte and the map keeps its changes. Once the folder takes
// files again, the same save goes through.
TEST_F(FileMenuTest, ASaveIntoAWriteProtectedFolderSaysOnceWhichPackageAndWhy) {
  const std::string folder = m_out / "locked/";
  fs::create_directory(folder);
  const std::string package = CopyOfCrossing(folder);
  StartWithPackage(package);
  const std::vector<uint8_t> before = testsupport::readBytes(package);
  Edit("Changed");
  {
    const ImmutableFolder locked(folder);
    if (!locked.IsSet()) GTEST_SKIP() << "cannot make a folder immutable here: " << locked.Why();
    EXPECT_EQ(std::vector<std::string>{"Error: Map Save Failed!  Could not save map file!  " +
                                       package + ": the folder " + m_out / "locked" +
                                       " cannot be written to: the folder or the file is "
                                       "write-protected."},
              Save());
    EXPECT_EQ(before, testsupport::readBytes(package));
    EXPECT_TRUE(Doc().IsModified());
  }
  EXPECT_EQ(std::vector<std::string>{}, Save());
  EXPECT_FALSE(Doc().IsModified());
  EXPECT_EQ(std::vector<std::string>{"duel.zmp"}, Listing(folder));
}

TEST_F(FileMenuTest, ASaveOntoAFullDiskSaysOnceWhichPackageAndWhy) {
  const std::string folder = m_out / "small/";
  fs::create_directory(folder);
  const SmallDisk disk(folder);
  if (!disk.IsMounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk.Why();
  const std::string package = CopyOfCrossing(folder);
  StartWithPackage(package);
  Edit("Changed");
  disk.Fill(folder + "filler");
  const std::vector<uint8_t> before = testsupport::readBytes(package);
  EXPECT_EQ(std::vector<std::string>{"Error: Map Save Failed!  Could not save map file!  " +
                                     package + ": there is no space left on the disk."},
            Save());
  EXPECT_EQ(before, testsupport::readBytes(package));
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_EQ((std::vector<std::string>{"duel.zmp", "filler"}), Listing(folder));

  fs::remove(folder + "filler");
  EXPECT_EQ(std::vector<std::string>{}, Save());
  EXPECT_FALSE(Doc().IsModified());
  EXPECT_EQ(std::vector<std::string>{"duel.zmp"}, Listing(folder));
}

// Two other runs of Landrith save the package and are caught while they pack, right
// after their first write to the archive: the first is held there alive, the second
// killed there. The user's next save removes what the killed run left and keeps the
// live run's files; once that run is killed too, the save after removes them.
TEST_F(FileMenuTest, ASaveKilledWhilePackingLeavesNothingThatTheNextSaveKeeps) {
  const std::string package = CopyOfCrossing(m_out.path());
  const auto savingRun = [&] {
    return std::make_unique<testsupport::TracedChild>(
        [&] {
          StartWithPackage(package);
          Edit("Caught packing");
        },
        [&] { PressCtrl(Qt::Key_S); });
  };

  const std::unique_ptr<testsupport::TracedChild> held = savingRun();
  if (!held->runUntilWritingTo(".packing.")) {
    if (held->traceRefused()) GTEST_SKIP() << held->why();
    FAIL() << held->why();
  }
  const std::map<std::string, std::vector<std::string>> heldFiles = WorkingFiles();
  ASSERT_EQ(heldFiles.size(), 1u);
  const std::unique_ptr<testsupport::TracedChild> killed = savingRun();
  ASSERT_TRUE(killed->runUntilWritingTo(".packing.")) << killed->why();
  ASSERT_TRUE(killed->kill());
  ASSERT_EQ(WorkingFiles().size(), 2u);
  EXPECT_EQ(testsupport::readBytes(DemoPath("ambervale_crossing.zmp")),
            testsupport::readBytes(package));

  StartWithPackage(package);
  Edit("Saved");
  EXPECT_EQ(std::vector<std::string>{}, Save());
  EXPECT_EQ(heldFiles, WorkingFiles());
  ASSERT_TRUE(held->kill());
  Edit("Saved again");
  EXPECT_EQ(std::vector<std::string>{}, Save());
  EXPECT_EQ(std::vector<std::string>{"duel.zmp"}, Listing(m_out.path()));
  EXPECT_TRUE(MapData::CheckPackage(package.c_str()).Loads());
}

// Two runs of Landrith open one package and both change it; the other run saves first.
// This run's save then asks before it replaces the other's work: No leaves the package
// as the other saved it, byte for byte, and the map changed; Yes saves over it. Saved
// by this run since, the package is replaced without a question.
TEST_F(FileMenuTest, TheSecondOfTwoEditorsSavingOnePackageIsAskedFirst) {
  const std::string package = CopyOfCrossing(m_out.path());
  testsupport::TracedChild other(
      [&] {
        StartWithPackage(package);
        Edit("The other's");
      },
      [&] {
        const std::vector<std::string> said = Save();
        _exit(said.empty() && !Doc().IsModified() ? 0 : 1);
      });
  StartWithPackage(package);
  Edit("Mine");
  ASSERT_EQ(other.finish(), 0) << other.why();
  const std::vector<uint8_t> theirs = testsupport::readBytes(package);
  ASSERT_NE(testsupport::readBytes(DemoPath("ambervale_crossing.zmp")), theirs);

  const std::string question = "Landrith: " + CLandrithDoc::ChangedPackageQuestion(package);
  m_user->m_messageBoxes.script(IDNO);
  EXPECT_EQ(std::vector<std::string>{question}, Save());
  EXPECT_EQ(theirs, testsupport::readBytes(package));
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_EQ(std::vector<std::string>{"duel.zmp"}, Listing(m_out.path()));

  m_user->m_messageBoxes.script(IDYES);
  EXPECT_EQ(std::vector<std::string>{question}, Save());
  EXPECT_FALSE(Doc().IsModified());
  Edit("Mine again");
  EXPECT_EQ(std::vector<std::string>{}, Save());
  EXPECT_EQ("Mine again", OpenedMissionName(package));
}

// Saves of one package at the same moment each work in files of their own. Another run
// caught while it packs goes on after this run saved: it asks (the package changed) and
// saves its own map. A run caught as it puts its package in place holds the folder:
// this run's save waits, then says another save is running, and keeps the changes.
// No working file is left.
TEST_F(FileMenuTest, TwoSavesOfOnePackageAtOnceNeverShareTheirFiles) {
  const std::string package = CopyOfCrossing(m_out.path());
  const auto run = [&](const char* name, const std::string& said) {
    return std::make_unique<testsupport::TracedChild>(
        [&, name] {
          StartWithPackage(package);
          Edit(name);
        },
        [&, said] {
          m_user->m_messageBoxes.script(IDYES);
          std::string text;
          for (const std::string& message : Save()) text += message + "\n";
          testsupport::writeText(said, text);
          _exit(Doc().IsModified() ? 1 : 0);
        });
  };
  const std::string packingSaid = m_out / "packing.txt";
  const std::string renamingSaid = m_out / "renaming.txt";
  const std::unique_ptr<testsupport::TracedChild> packing = run("Packing", packingSaid);
  const std::unique_ptr<testsupport::TracedChild> renaming = run("Renaming", renamingSaid);
  if (!packing->runUntilWritingTo(".packing.")) {
    if (packing->traceRefused()) GTEST_SKIP() << packing->why();
    FAIL() << packing->why();
  }

  StartWithPackage(package);
  Edit("Mine");
  EXPECT_EQ(std::vector<std::string>{}, Save());
  EXPECT_EQ("Mine", OpenedMissionName(package));
  ASSERT_EQ(packing->finish(), 0) << packing->why();
  const std::string question = "Landrith: " + CLandrithDoc::ChangedPackageQuestion(package);
  EXPECT_EQ(question + "\n", testsupport::readText(packingSaid));
  EXPECT_EQ("Packing", OpenedMissionName(package));

  std::optional<std::string> call;
  while ((call = renaming->runToNextFileChange()) && !call->ends_with(" duel.zmp")) {}
  ASSERT_TRUE(call) << renaming->why();
  Edit("Mine again");
  Map().m_folderWaitMs = 100;
  EXPECT_EQ(std::vector<std::string>{"Error: Map Save Failed!  Another save is writing into the "
                                     "map's folder!  " +
                                     package + ": try again in a moment."},
            Save());
  EXPECT_TRUE(Doc().IsModified());
  const std::vector<uint8_t> before = testsupport::readBytes(package);
  ASSERT_EQ(renaming->finish(), 0) << renaming->why();
  EXPECT_EQ(question + "\n", testsupport::readText(renamingSaid));
  EXPECT_NE(before, testsupport::readBytes(package));
  EXPECT_TRUE(MapData::CheckPackage(package.c_str()).Loads());

  m_user->m_messageBoxes.script(IDYES);
  EXPECT_EQ(std::vector<std::string>{question}, Save());
  EXPECT_EQ("Mine again", OpenedMissionName(package));
  fs::remove(packingSaid);
  fs::remove(renamingSaid);
  EXPECT_EQ(std::vector<std::string>{"duel.zmp"}, Listing(m_out.path()));
}

// The longest name the folder's path leaves a package (259 bytes for the whole path,
// what an archive is opened by) is saved and opened again; a name of 250 bytes there
// is refused as too long, and the map keeps its changes.
TEST_F(FileMenuTest, ALongNameSavesUpToTheLongestPathAPackageCanHave) {
  StartWith("ambervale_crossing.zmp");
  const std::string longest = m_out / (std::string(259 - m_out.path().size() - 4, 'n') + ".zmp");
  Edit("Long");
  m_user->ChooseFile(longest);
  EXPECT_EQ(std::vector<std::string>{}, SaveAs());
  EXPECT_FALSE(Doc().IsModified());
  EXPECT_EQ("Long", OpenedMissionName(longest));

  const std::string tooLong = m_out / (std::string(250, 'n') + ".zmp");
  Edit("Longer");
  m_user->ChooseFile(tooLong);
  EXPECT_EQ(std::vector<std::string>{"Error: Map Save Failed!  Cannot save file with this name!  " +
                                     tooLong +
                                     ": its path is too long (a map package's path can have at "
                                     "most 259 bytes, this one has " +
                                     std::to_string(tooLong.size()) + ")."},
            SaveAs());
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_EQ(longest, Doc().GetPathName());
  EXPECT_EQ(std::vector<std::string>{fs::path(longest).filename().string()}, Listing(m_out.path()));
}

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
       {prompt, "Landrith: Cannot open the file " + folder + ": a folder is in the way."},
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
  EXPECT_EQ(MenuItems({other, lake}), RecentShown(menu));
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
  EXPECT_EQ(MenuItems({crossing, second, first}), RecentShown(menu));
  ClickRecent(menu, 1);  // gone: it leaves the list
  menu = OpenFileMenu();
  EXPECT_EQ(MenuItems({crossing, first}), RecentShown(menu));
  ClickRecent(menu, 1);
  menu = OpenFileMenu();
  EXPECT_EQ(MenuItems({crossing}), RecentShown(menu));
  CloseMenu(menu);

  const std::string copy = m_out / "copy.zmp";
  m_user->ChooseFile(copy);
  PressCtrl(Qt::Key_A);
  menu = OpenFileMenu();
  EXPECT_EQ(MenuItems({copy, crossing}), RecentShown(menu));
  ClickRecent(menu, 1);  // opens the crossing again, first in the list now
  EXPECT_EQ(crossing, Doc().GetPathName());
  menu = OpenFileMenu();
  EXPECT_EQ(MenuItems({crossing, copy}), RecentShown(menu));
  CloseMenu(menu);
}

// A package without any write bit (the user's own protection) is not replaced: the save
// says it is write-protected and keeps the map's changes. Given a mode with a write bit
// back, and nothing else changed, it is saved without a question, and keeps that mode
// and its group.
TEST_F(FileMenuTest, ASaveKeepsThePackagesProtectionModeAndGroup) {
  const std::string package = CopyOfCrossing(m_out.path());
  // Root may give any group; anyone else gives their own.
  const gid_t group = getuid() == 0 ? 4242 : getgid();
  ASSERT_EQ(chown(package.c_str(), uid_t(-1), group), 0);
  ASSERT_EQ(chmod(package.c_str(), 0444), 0);
  StartWithPackage(package);
  const std::vector<uint8_t> before = testsupport::readBytes(package);
  Edit("Protected");
  EXPECT_EQ(std::vector<std::string>{"Error: Map Save Failed!  Could not save map file!  " +
                                     package + ": the folder or the file is write-protected."},
            Save());
  EXPECT_EQ(before, testsupport::readBytes(package));
  EXPECT_EQ(fs::perms(0444), fs::status(package).permissions());
  EXPECT_TRUE(Doc().IsModified());

  ASSERT_EQ(chmod(package.c_str(), 0640), 0);
  EXPECT_EQ(std::vector<std::string>{}, Save());
  EXPECT_FALSE(Doc().IsModified());
  EXPECT_EQ(fs::perms(0640), fs::status(package).permissions());
  struct stat st {};
  ASSERT_EQ(stat(package.c_str(), &st), 0);
  EXPECT_EQ(group, st.st_gid);
  EXPECT_EQ(std::vector<std::string>{"duel.zmp"}, Listing(m_out.path()));
  EXPECT_EQ("Protected", OpenedMissionName(package));
}

// A package in Maps that is a symbolic link: the save writes the file the link leads
// to, in that file's folder, and the link stays. Where that folder takes no files, the
// message names it.
TEST_F(FileMenuTest, ASaveOfALinkedPackageWritesTheFileTheLinkLeadsTo) {
  const std::string maps = OwnProgramFolder() + "Maps/";
  const std::string elsewhere = m_out / "elsewhere/";
  const std::string real = LinkedCrossing(maps);
  const std::string link = maps + "link.zmp";
  StartWithPackage(link);
  Edit("Linked");
  EXPECT_EQ(std::vector<std::string>{}, Save());
  EXPECT_FALSE(Doc().IsModified());
  EXPECT_EQ(fs::path(real), fs::read_symlink(link));
  EXPECT_EQ(std::vector<std::string>{"duel.zmp"}, Listing(elsewhere));
  EXPECT_EQ(std::vector<std::string>{}, WorkingFoldersIn(maps));
  EXPECT_EQ("Linked", OpenedMissionName(real));

  EXPECT_EQ("Linked", OpenedMissionName(link));
  Edit("Locked out");
  const std::vector<uint8_t> before = testsupport::readBytes(real);
  {
    const ImmutableFolder locked(elsewhere);
    if (!locked.IsSet()) GTEST_SKIP() << "cannot make a folder immutable here: " << locked.Why();
    EXPECT_EQ(
        std::vector<std::string>{"Error: Map Save Failed!  Could not save map file!  " + link +
                                 " (a link to " + real + "): the folder " + m_out / "elsewhere" +
                                 " cannot be written to: the folder or the file is "
                                 "write-protected."},
        Save());
  }
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_EQ(before, testsupport::readBytes(real));
  EXPECT_EQ(fs::path(real), fs::read_symlink(link));
}

// A pipe named like a package, chosen in File > Open or in Recent Files, is refused
// at once with a message that names it, and never read: the map and the document stay,
// and the entry leaves Recent Files.
TEST_F(FileMenuTest, APipeNamedLikeAPackageIsRefusedWithoutWaitingForIt) {
  StartWith("ambervale_crossing.zmp");
  const std::string crossing = DemoPath("ambervale_crossing.zmp");
  const std::string pipe = m_out / "pipe.zmp";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  const std::vector<std::string> refused = {"Landrith: Cannot open the file " + pipe +
                                            ": a pipe, a device or a socket is in the way."};

  m_user->ChooseFile(pipe);
  size_t before = m_user->m_messageBoxes.count();
  PressCtrl(Qt::Key_O);
  EXPECT_EQ(refused, MessagesSince(before));
  EXPECT_EQ(crossing, Doc().GetPathName());

  Recent().Add(pipe);
  before = m_user->m_messageBoxes.count();
  ClickRecent(OpenFileMenu(), 0);
  EXPECT_EQ(refused, MessagesSince(before));
  EXPECT_EQ(std::vector<std::string>{crossing}, RecentList());
  EXPECT_EQ(crossing, Doc().GetPathName());
  EXPECT_FALSE(Doc().IsModified());
  EXPECT_TRUE(fs::is_fifo(pipe));
}

// Saved, then its folder renamed and another "Maps" made holding another package of
// the same name: the save asks before it replaces that package, and No keeps it.
TEST_F(FileMenuTest, APackageThatIsNotTheOneSavedAsksFirstWhateverBecameOfItsFolder) {
  const std::string program = OwnProgramFolder();
  const std::string maps = program + "Maps";
  const std::string package = CopyOfCrossing(maps + "/");
  StartWithPackage(package);
  Edit("Mine");
  EXPECT_EQ(std::vector<std::string>{}, Save());
  fs::rename(maps, program + "Maps.old");
  fs::create_directory(maps);
  fs::copy_file(DemoPath("ambervale_crossing.zmp"), package);
  const std::vector<uint8_t> theirs = testsupport::readBytes(package);

  Edit("Mine again");
  m_user->m_messageBoxes.script(IDNO);
  EXPECT_EQ(std::vector<std::string>{"Landrith: " + CLandrithDoc::ChangedPackageQuestion(package)},
            Save());
  EXPECT_EQ(theirs, testsupport::readBytes(package));
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_EQ(std::vector<std::string>{"duel.zmp"}, Listing(maps));
}

// Save As onto a link in Maps that leads to the user's text file: the dialog asks
// about the name typed, and Yes is refused, naming the file the link leads to. The
// text file stays byte for byte, the link stays, and the map keeps its changes and its
// name.
TEST_F(FileMenuTest, SaveAsOntoALinkToATextFileLeavesTheTextFile) {
  const std::string program = OwnProgramFolder();
  const std::string maps = program + "Maps/";
  const std::string crossing = maps + "ambervale_crossing.zmp";
  const std::string notes = program + "notes.txt";
  testsupport::writeText(notes, "Bring the maps on Friday.");
  const std::string link = maps + "x.zmp";
  fs::create_symlink("../notes.txt", link);
  StartWithPackage(crossing);
  Edit("Changed");
  m_user->m_messageBoxes.script(IDYES);
  EXPECT_EQ((std::vector<std::string>{"Save As: x.zmp already exists.\nDo you want to replace it?",
                                      "Error: Map Save Failed!  Cannot save file with non ZMP "
                                      "extension!  " +
                                          link + " (a link to " + notes + ")."}),
            SaveAs({typeName("x")}));
  EXPECT_EQ("Bring the maps on Friday.", testsupport::readText(notes));
  EXPECT_EQ(fs::path("../notes.txt"), fs::read_symlink(link));
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_EQ(crossing, Doc().GetPathName());
  EXPECT_EQ("ambervale_crossing.zmp - Landrith", Title());
  EXPECT_EQ(std::vector<std::string>{}, WorkingFoldersIn(program));
}

// A package behind a link in Maps that another program saved since: the question
// before it is replaced names the link and the file it leads to, and No keeps that
// file.
TEST_F(FileMenuTest, TheQuestionAboutAChangedPackageNamesTheFileBehindItsLink) {
  const std::string maps = OwnProgramFolder() + "Maps/";
  const std::string elsewhere = m_out / "elsewhere/";
  const std::string real = LinkedCrossing(maps);
  const std::string link = maps + "link.zmp";
  StartWithPackage(link);
  Edit("Mine");
  fs::copy_file(DemoPath("ambervale_crossing.zmp"), elsewhere + "theirs.zmp");
  fs::rename(elsewhere + "theirs.zmp", real);
  const std::vector<uint8_t> theirs = testsupport::readBytes(real);

  m_user->m_messageBoxes.script(IDNO);
  EXPECT_EQ(std::vector<std::string>{"Landrith: The map package " + link + " (a link to " + real +
                                     ") has been changed on disk since you opened or last saved "
                                     "it, by another Landrith or another program.  Replace it "
                                     "with the map you are editing?  No leaves the package as it "
                                     "is, and your changes unsaved."},
            Save());
  EXPECT_EQ(theirs, testsupport::readBytes(real));
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_EQ(fs::path(real), fs::read_symlink(link));
}

// A package another program saved since, under a name that differs from the one
// opened only in case: the question before it is replaced names it as the disk spells
// it, and No keeps it.
TEST_F(FileMenuTest, TheQuestionAboutAChangedPackageNamesItAsTheDiskSpellsIt) {
  const std::string package = CopyOfCrossing(m_out.path());
  const std::string theirs = m_out / "DUEL.zmp";
  StartWithPackage(package);
  Edit("Mine");
  fs::copy_file(DemoPath("frostmere_lake.zmp"), theirs);
  fs::remove(package);
  const std::vector<uint8_t> bytes = testsupport::readBytes(theirs);

  m_user->m_messageBoxes.script(IDNO);
  EXPECT_EQ(std::vector<std::string>{"Landrith: " + CLandrithDoc::ChangedPackageQuestion(theirs)},
            Save());
  EXPECT_EQ(bytes, testsupport::readBytes(theirs));
  EXPECT_TRUE(Doc().IsModified());
  EXPECT_EQ(std::vector<std::string>{"DUEL.zmp"}, Listing(m_out.path()));
}

}  // namespace
