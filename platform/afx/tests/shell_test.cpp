// The document/view shell as a program uses it: a test document, view, frame and
// application made into a window through a single-document template.

#include "platform/afx/doctemplate.h"
#include "platform/afx/document.h"
#include "platform/afx/frame.h"
#include "platform/afx/keys.h"
#include "platform/afx/menu.h"
#include "platform/afx/recentfilelist.h"
#include "platform/afx/resources.h"
#include "platform/afx/view.h"
#include "platform/os/registry.h"
#include "testsupport/qtsession.h"
#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QScrollBar>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// The resource id under which the template's string, menu and accelerators are registered.
constexpr UINT kResource = 200;
// Each command id names the classes that map it; the route tries view, document, frame and then
// application, and the first one that maps the id wins.
constexpr UINT kViewAndDoc = 40001;
constexpr UINT kDocFrameApp = 40002;
constexpr UINT kFrameAndApp = 40003;
constexpr UINT kAppOnly = 40004;
// No class maps this id, so ExecuteCommand returns FALSE and its menu item is disabled.
constexpr UINT kUnmapped = 40005;
// Only an update handler is mapped for this id, and it sets the check mark.
constexpr UINT kChecked = 40006;
// A user message that TestView maps in order to record its arguments and the thread it arrived on.
constexpr UINT kMessage = WM_USER + 1;

// Shared by the handlers of every test class; SetUp clears it so each test starts empty.
std::vector<std::string> g_calls;
struct Posted {
  WPARAM w;
  LPARAM l;
  std::thread::id thread;
};
// Filled by TestView's message handler and read after processEvents.
std::vector<Posted> g_posted;

class TestDoc : public CDocument {
  DECLARE_DYNCREATE(TestDoc)
 public:
  TestDoc() {
    MapCommand(kViewAndDoc, [] { g_calls.push_back("doc"); });
    MapCommand(kDocFrameApp, [] { g_calls.push_back("doc"); });
    MapUpdate(kChecked, [](CCmdUI* ui) { ui->SetCheck(1); });
  }
  // A failed write returns FALSE and leaves the modified flag set; a successful one clears it, so
  // SaveModified then sees an unmodified document.
  BOOL OnSaveDocument(const char* path) override {
    std::ofstream out(path);
    out << "saved";
    if (!out) return FALSE;
    SetModifiedFlag(FALSE);
    return TRUE;
  }
};
IMPLEMENT_DYNCREATE(TestDoc, CDocument)

class TestView : public CView {
  DECLARE_DYNCREATE(TestView)
 public:
  TestView() {
    MapCommand(kViewAndDoc, [] { g_calls.push_back("view"); });
    MapMessage(kMessage, [](WPARAM w, LPARAM l) {
      g_posted.push_back({w, l, std::this_thread::get_id()});
      return 0;
    });
  }
  BOOL Create(const char* cls, const char* name, DWORD style, const CRect& rect, CWnd* parent,
              UINT id, CCreateContext* context) override {
    // Adds WS_VSCROLL to every view, so the scroll tests can find the "afxVertScroll" bar.
    return CView::Create(cls, name, style | WS_VSCROLL, rect, parent, id, context);
  }
  // Records of timer ids, scroll codes with their positions, and mouse-leave events, for the tests
  // to check.
  std::vector<uintptr_t> timers;
  std::vector<std::pair<UINT, UINT>> scrolls;
  int leaves = 0;

 protected:
  void OnDraw(CDC*) override {}
  void OnMouseLeave() override { ++leaves; }
  void OnTimer(uintptr_t id) override { timers.push_back(id); }
  void OnVScroll(UINT code, UINT pos, CScrollBar*) override {
    scrolls.emplace_back(code, pos);
    // Only a line-down moves the thumb, by 10; any other code is just recorded, which is why a
    // later page-up leaves the position at 10.
    if (code == SB_LINEDOWN) SetScrollPos(SB_VERT, GetScrollPos(SB_VERT) + 10);
  }
};
IMPLEMENT_DYNCREATE(TestView, CView)

class TestFrame : public CFrameWnd {
  DECLARE_DYNCREATE(TestFrame)
 public:
  TestFrame() {
    MapCommand(kDocFrameApp, [] { g_calls.push_back("frame"); });
    MapCommand(kFrameAndApp, [] { g_calls.push_back("frame"); });
  }
};
IMPLEMENT_DYNCREATE(TestFrame, CFrameWnd)

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("afxtest") {
    // The application maps three ids, so it runs whichever of them the earlier route members leave
    // unhandled.
    for (UINT id : {kDocFrameApp, kFrameAndApp, kAppOnly})
      MapCommand(id, [] { g_calls.push_back("app"); });
  }
};

void RegisterTestResources() {
  // Newline-separated template fields; the title "Shell Test", the name "Untitled" and the
  // extension ".tst" that the tests below expect come from here.
  afx::RegisterString(
      kResource,
      "Shell Test\nUntitled\nTest\nTest Files (*.tst)\n.tst\nTest.Document\nTest Document");
  afx::RegisterMenu(
      kResource,
      {afx::Popup("&Test",
                  {afx::Item("One", kViewAndDoc), afx::Item("Checked", kChecked), afx::Separator(),
                   afx::Item("None", kUnmapped), afx::Item("Recent File", ID_FILE_MRU_FILE1)})});
  // Ctrl+N as a virtual key maps to kAppOnly, and the character '+' with no flags maps to
  // kFrameAndApp.
  afx::RegisterAccelerators(
      kResource, {{afx::FVIRTKEY | afx::FCONTROL, 'N', kAppOnly}, {0, '+', kFrameAndApp}});
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    g_posted.clear();
    RegisterTestResources();
    m_session = std::make_unique<testsupport::QtSession>(&m_app);
    // The profile key is set before the recent file list of four entries is loaded; the registry
    // checks below open paths under it.
    m_app.SetRegistryKey("Vendrak Entertainment");
    m_app.LoadStdProfileSettings(4);
    m_app.AddDocTemplate(new CSingleDocTemplate(kResource, RUNTIME_CLASS(TestDoc),
                                                RUNTIME_CLASS(TestFrame), RUNTIME_CLASS(TestView)));
    CCommandLineInfo info;
    // A default CCommandLineInfo asks for a new document, which builds the frame, view and
    // document and makes the frame the main window.
    ASSERT_TRUE(m_app.ProcessShellCommand(info));
    m_frame = dynamic_cast<TestFrame*>(m_app.m_pMainWnd);
    ASSERT_NE(nullptr, m_frame);
    m_view = dynamic_cast<TestView*>(m_frame->GetActiveView());
    ASSERT_NE(nullptr, m_view);
    m_doc = dynamic_cast<TestDoc*>(m_view->GetDocument());
    ASSERT_NE(nullptr, m_doc);
    // Lets queued window events run before the test body starts.
    QApplication::processEvents();
  }
  void TearDown() override { m_session.reset(); }

  // The scripted user answers message boxes, file dialogs, menus and dialogs.
  testsupport::ScriptedUser& User() { return *m_session->m_user; }

  TestApp m_app;
  std::unique_ptr<testsupport::QtSession> m_session;
  TestFrame* m_frame = nullptr;
  TestView* m_view = nullptr;
  TestDoc* m_doc = nullptr;
};

TEST_F(ShellTest, CommandsGoToTheFirstTargetOnTheRouteThatMapsThem) {
  struct Case {
    UINT id;
    std::vector<std::string> calls;
  };
  for (const Case& c : std::vector<Case>{{kViewAndDoc, {"view"}},
                                         {kDocFrameApp, {"doc"}},
                                         {kFrameAndApp, {"frame"}},
                                         {kAppOnly, {"app"}},
                                         {kUnmapped, {}}}) {
    g_calls.clear();
    // ExecuteCommand returns TRUE exactly when some route member handled the id, and only the
    // first such member runs.
    EXPECT_EQ(!c.calls.empty(), m_frame->ExecuteCommand(c.id) != FALSE) << c.id;
    EXPECT_EQ(c.calls, g_calls) << c.id;
  }
}

TEST_F(ShellTest, APopupMenuPickRunsAsACommandOfItsOwnerWindow) {
  CMenu menu;
  // Only kResource was registered, so loading the id after it fails.
  ASSERT_FALSE(menu.LoadMenu(kResource + 1));
  ASSERT_TRUE(menu.LoadMenu(kResource));
  // The menu has a single popup, so index 1 gives null.
  EXPECT_EQ(nullptr, menu.GetSubMenu(1));
  CMenu* popup = menu.GetSubMenu(0);
  ASSERT_NE(nullptr, popup);
  EXPECT_EQ(popup->GetTitle(), "&Test");

  // The pick is scripted before TrackPopupMenu, which runs it through m_view's route, so the
  // view's handler runs and the document's does not.
  User().PickInMenu(kViewAndDoc);
  EXPECT_TRUE(popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, 10, 10, m_view));
  EXPECT_EQ(g_calls, std::vector<std::string>{"view"});
  // Closed without a pick: nothing runs.
  EXPECT_FALSE(popup->TrackPopupMenu(TPM_LEFTALIGN, 10, 10, m_view));
  EXPECT_EQ(g_calls.size(), 1u);
  // Both calls showed the popup, including the second one, which had no pick scripted.
  EXPECT_EQ(User().m_menuTitles, (std::vector<std::string>{"&Test", "&Test"}));
}

TEST_F(ShellTest, MenuItemsTakeEnabledStateAndCheckMarkFromTheRoute) {
  QMenu* menu = m_frame->FindMenuPopup("&Test");
  ASSERT_NE(nullptr, menu);
  // Emitting aboutToShow runs the update pass that sets each item's enabled and checked state.
  emit menu->aboutToShow();
  std::map<UINT, QAction*> items;
  for (QAction* action : menu->actions()) {
    // Separators carry no data and are skipped; each command item is keyed by its id.
    if (action->data().isValid()) items[action->data().toUInt()] = action;
  }
  EXPECT_TRUE(items.at(kViewAndDoc)->isEnabled());
  EXPECT_FALSE(items.at(kViewAndDoc)->isChecked());
  EXPECT_TRUE(items.at(kChecked)->isChecked());
  EXPECT_FALSE(items.at(kUnmapped)->isEnabled());
  // No recent files yet: the placeholder item stays and is disabled.
  EXPECT_FALSE(items.at(ID_FILE_MRU_FILE1)->isEnabled());
  EXPECT_EQ("Recent File", items.at(ID_FILE_MRU_FILE1)->text());
}

TEST_F(ShellTest, AcceleratorsMatchVirtualKeysWithModifiersAndCharacters) {
  QWidget* target = m_view->GetClientWidget();
  auto press = [&](int key, Qt::KeyboardModifiers mods, const QString& text) {
    QKeyEvent event(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(target, &event);
  };
  press(Qt::Key_N, Qt::ControlModifier, QString(QChar(14)));
  // Adding Shift breaks the exact modifier match, so nothing runs.
  press(Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, QString(QChar(14)));
  // Without Control nothing matches.
  press(Qt::Key_N, Qt::NoModifier, "n");
  // The '+' accelerator matches on the character, so the Shift needed to type it doesn't stop the
  // match, and the frame's handler runs.
  press(Qt::Key_Plus, Qt::ShiftModifier, "+");
  EXPECT_EQ((std::vector<std::string>{"app", "frame"}), g_calls);
}

TEST_F(ShellTest, PostedMessagesArriveOnTheGuiThreadAndStopWithTheWindow) {
  // Posting from a worker only queues the message; nothing runs until the GUI thread processes
  // events.
  std::thread worker([this] { EXPECT_TRUE(m_view->PostMessage(kMessage, 7, 9)); });
  worker.join();
  EXPECT_TRUE(g_posted.empty());
  QApplication::processEvents();
  ASSERT_EQ(1u, g_posted.size());
  EXPECT_EQ(7u, g_posted[0].w);
  EXPECT_EQ(9, g_posted[0].l);
  // The handler ran on the test's own thread, not on the worker's.
  EXPECT_EQ(std::this_thread::get_id(), g_posted[0].thread);

  // Queued, then the window goes before the message is delivered; a worker's
  // handle outlives the view object and simply stops delivering.
  const HWND handle = m_view->GetSafeHwnd();
  std::thread late([handle] { EXPECT_TRUE(::PostMessage(handle, kMessage, 1, 1)); });
  late.join();
  // The view object is destroyed together with the frame, so the pointer is cleared first and only
  // the raw handle is used from here on.
  m_view = nullptr;
  m_frame->DestroyWindow();
  EXPECT_EQ(nullptr, m_app.m_pMainWnd);
  QApplication::processEvents();
  // The message posted before the window went was never delivered, so the count stays at one.
  EXPECT_EQ(1u, g_posted.size());
  bool posted = true;
  // Once the window is gone, posting to its old handle fails.
  std::thread after([&] { posted = ::PostMessage(handle, kMessage, 2, 2); });
  after.join();
  EXPECT_FALSE(posted);

  CWnd never;
  // A CWnd that was never created has no window, so posting to it fails.
  EXPECT_FALSE(never.PostMessage(kMessage, 1, 1));
}

TEST_F(ShellTest, AWorkerPostingWhileTheWindowGoesIsRefusedAndNothingReachesTheGoneView) {
  const HWND handle = m_view->GetSafeHwnd();
  std::atomic<int> posted{0};
  std::atomic<bool> destroying{false};
  std::atomic<bool> refused{false};
  std::thread worker([&] {
    // A thousand posts, then more while the window is being destroyed, until
    // the handle refuses; the cap only guards against a hang.
    for (int i = 0; i < 1000000 && !refused; ++i) {
      // After 1000 posts the worker waits until the main thread starts destroying the window, so
      // its later posts race with DestroyWindow.
      if (i == 1000) {
        while (!destroying) std::this_thread::yield();
      }
      if (::PostMessage(handle, kMessage, 3, i)) {
        ++posted;
      } else {
        refused = true;
      }
    }
  });
  while (posted < 1000) std::this_thread::yield();
  destroying = true;
  m_view = nullptr;
  m_frame->DestroyWindow();
  worker.join();
  // The loop only stops early when a post is refused, so this shows the handle turned posts away
  // once the window was gone.
  EXPECT_TRUE(refused);
  // Messages queued before the window went are dropped with it.
  QApplication::processEvents();
  // Posts that were accepted before destruction never reached the handler.
  EXPECT_TRUE(g_posted.empty());
  EXPECT_FALSE(::PostMessage(handle, kMessage, 4, 4));
}

TEST_F(ShellTest, TimersFireUntilKilled) {
  // SetTimer returns the id it was given.
  EXPECT_EQ(5u, m_view->SetTimer(5, 1));
  // Polls for up to about two seconds (1000 rounds of 2 ms) so the first tick can arrive through
  // processEvents.
  for (int i = 0; i < 1000 && m_view->timers.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    QApplication::processEvents();
  }
  ASSERT_FALSE(m_view->timers.empty());
  EXPECT_EQ(5u, m_view->timers[0]);
  EXPECT_TRUE(m_view->KillTimer(5));
  // The timer is already gone, so a second kill fails.
  EXPECT_FALSE(m_view->KillTimer(5));
}

TEST_F(ShellTest, ScrollBarActionsArriveAsWin32CodesAndTheProgramMovesTheThumb) {
  // A nonempty range shows the bar.
  m_view->SetScrollRange(SB_VERT, 0, 100);
  auto* bar = m_view->GetWidget()->findChild<QScrollBar*>("afxVertScroll");
  ASSERT_NE(nullptr, bar);
  EXPECT_FALSE(bar->isHidden());
  // Each slider action reaches OnVScroll as a Win32 code: single-step-add is SB_LINEDOWN and
  // page-step-sub is SB_PAGEUP.
  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  ASSERT_EQ(2u, m_view->scrolls.size());
  EXPECT_EQ(SB_LINEDOWN, m_view->scrolls[0].first);
  EXPECT_EQ(SB_PAGEUP, m_view->scrolls[1].first);
  // Only the handler's SetScrollPos moved the thumb, not the page step.
  EXPECT_EQ(10, m_view->GetScrollPos(SB_VERT));
  EXPECT_EQ(10, bar->sliderPosition());
  // An empty range of 0 to 0 hides the bar again.
  m_view->SetScrollRange(SB_VERT, 0, 0);
  EXPECT_TRUE(bar->isHidden());
}

// The thumb shows the part of the content in view: its page, kept over range changes.
TEST_F(ShellTest, TheScrollPageSizesTheThumb) {
  auto* bar = m_view->GetWidget()->findChild<QScrollBar*>("afxVertScroll");
  ASSERT_NE(nullptr, bar);
  // The page is set before the range, and the later SetScrollRange must keep it.
  m_view->SetScrollPage(SB_VERT, 300);
  m_view->SetScrollRange(SB_VERT, 0, 700);
  EXPECT_EQ(300, bar->pageStep());
  EXPECT_EQ(700, bar->maximum());
}

TEST_F(ShellTest, TheMouseLeavingTheClientAreaReachesTheWindow) {
  QEvent leave(QEvent::Leave);
  // A Qt Leave event on the client widget arrives as OnMouseLeave.
  QApplication::sendEvent(m_view->GetClientWidget(), &leave);
  EXPECT_EQ(1, m_view->leaves);
}

TEST_F(ShellTest, SavePromptIsAnsweredThroughTheHook) {
  m_doc->SetModifiedFlag();
  // Each script answers the next message box; Cancel makes SaveModified return FALSE and keeps the
  // document modified.
  User().m_messageBoxes.script(IDCANCEL);
  EXPECT_FALSE(m_doc->SaveModified());
  // No lets SaveModified return TRUE.
  User().m_messageBoxes.script(IDNO);
  EXPECT_TRUE(m_doc->SaveModified());
  ASSERT_EQ(2u, User().m_messageBoxes.count());
  // The prompt names the document by its title, "Untitled" from the template string, and the
  // caption is the application name.
  EXPECT_EQ("Save changes to Untitled?", User().m_messageBoxes.shown()[0].text);
  EXPECT_EQ("afxtest", User().m_messageBoxes.shown()[0].caption);
  EXPECT_EQ(static_cast<uint32_t>(os::kButtonsYesNoCancel),
            User().m_messageBoxes.shown()[0].style & os::kButtonsMask);

  // Yes on an untitled document asks for a name; cancelling that keeps it open.
  User().m_messageBoxes.script(IDYES);
  User().ChooseFile("");
  EXPECT_FALSE(m_doc->SaveModified());
  EXPECT_TRUE(m_doc->IsModified());

  const std::string path = (testsupport::testOutputFolder() / "map").string();
  User().m_messageBoxes.script(IDYES);
  // The chosen name has no extension, so ".tst" is added: ".../map" becomes ".../map.tst", which
  // becomes the document's path, its title and the newest recent file.
  User().ChooseFile(path);
  EXPECT_TRUE(m_doc->SaveModified());
  EXPECT_FALSE(m_doc->IsModified());
  EXPECT_EQ(path + ".tst", m_doc->GetPathName());
  EXPECT_EQ("map.tst", m_doc->GetTitle());
  EXPECT_EQ(path + ".tst", (*m_app.GetRecentFileList())[0]);
  // Each Yes answer opened one file dialog titled "Save As".
  EXPECT_EQ((std::vector<std::string>{"Save As", "Save As"}), User().m_fileDialogTitles);
}

TEST_F(ShellTest, NewDocumentRunsTheSavePromptFirst) {
  m_doc->SetModifiedFlag();
  User().m_messageBoxes.script(IDCANCEL);
  m_frame->ExecuteCommand(ID_FILE_NEW);  // not mapped by this m_app: nothing happens
  EXPECT_EQ(0u, User().m_messageBoxes.count());
  // Asking for a new document runs the save prompt first; Cancel returns null and keeps the
  // modified document.
  EXPECT_EQ(nullptr, m_app.OpenDocumentFile(nullptr));
  EXPECT_TRUE(m_doc->IsModified());
  User().m_messageBoxes.script(IDNO);
  // After No, the single-document template reuses the same document object, now unmodified.
  EXPECT_EQ(m_doc, m_app.OpenDocumentFile(nullptr));
  EXPECT_FALSE(m_doc->IsModified());
}

TEST_F(ShellTest, RecentFilesKeepTheNewestFirstAndPersistInTheProfile) {
  CRecentFileList& list = *m_app.GetRecentFileList();
  // Five distinct names overflow the four entries, so "a.zmp" drops off. "B.ZMP" then matches
  // "b.zmp" without regard to case and moves it to the front in the new spelling.
  for (const char* path : {"a.zmp", "b.zmp", "c.zmp", "d.zmp", "e&f.zmp", "B.ZMP"}) list.Add(path);
  EXPECT_EQ("B.ZMP", list[0]);
  EXPECT_EQ("e&f.zmp", list[1]);
  EXPECT_EQ("d.zmp", list[2]);
  EXPECT_EQ("c.zmp", list[3]);
  list.WriteList();
  // WriteList stores the entries as File1 to File4 under the application's profile key.
  auto key = os::RegistryKey::open("Software\\Vendrak Entertainment\\afxtest\\Recent File List");
  ASSERT_TRUE(key);
  EXPECT_EQ("B.ZMP", key->string("File1").value_or(""));
  EXPECT_EQ("c.zmp", key->string("File4").value_or(""));

  // A fresh list with the same section and entry format reads back what WriteList stored.
  CRecentFileList reread(0, "Recent File List", "File%d", 4);
  reread.ReadList();
  EXPECT_EQ("d.zmp", reread[2]);

  QMenu* menu = m_frame->FindMenuPopup("&Test");
  // The update pass turns the recent-file items into numbered names with their ampersands doubled.
  emit menu->aboutToShow();
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (action->data().toUInt() >= ID_FILE_MRU_FILE1 &&
        action->data().toUInt() <= ID_FILE_MRU_FILE4) {
      texts << action->text();
    }
  }
  // A name's own ampersand shows as one, not as the mark of the item's key.
  EXPECT_EQ((QStringList{"&1 B.ZMP", "&2 e&&f.zmp", "&3 d.zmp", "&4 c.zmp"}), texts);
}

TEST_F(ShellTest, ARecentFileOpensThroughTheTemplateAndAMissingOneLeavesTheList) {
  const std::string present = (testsupport::testOutputFolder() / "present.tst").string();
  // The file has to exist for the open to succeed.
  std::ofstream(present) << "x";
  CRecentFileList& list = *m_app.GetRecentFileList();
  list.Add("/nonexistent/gone.tst");
  // Added last, so this path is entry one and the missing file is entry two.
  list.Add(present);
  EXPECT_TRUE(m_frame->ExecuteCommand(ID_FILE_MRU_FILE1));
  EXPECT_EQ(present, m_doc->GetPathName());
  // The frame title is the document title followed by the application title from the template
  // string.
  EXPECT_EQ("present.tst - Shell Test", m_frame->GetWindowText());

  // The command still returns TRUE for the missing file. It shows one message box, removes that
  // entry and leaves the open document unchanged.
  EXPECT_TRUE(m_frame->ExecuteCommand(ID_FILE_MRU_FILE1 + 1));
  ASSERT_EQ(1u, User().m_messageBoxes.count());
  EXPECT_EQ("Cannot open the file /nonexistent/gone.tst.", User().m_messageBoxes.shown()[0].text);
  EXPECT_EQ(present, list[0]);
  EXPECT_EQ("", list[1]);
  EXPECT_EQ(present, m_doc->GetPathName());
}

// Names are found without regard to case: a recent file named in another case than the
// disk's opens, and the document, its title and the list then name the file as the
// disk spells it. A name not on the disk stays as given, below folders spelled as the
// disk spells them.
TEST_F(ShellTest, TheDocumentNamesItsFileAsTheDiskSpellsIt) {
  const testsupport::TempFolder scratch;
  // write creates the file and returns its full path as spelled on disk.
  const std::string onDisk = scratch.write("Spelled/Present.tst");
  CRecentFileList& list = *m_app.GetRecentFileList();
  // Only the file name differs in case from the disk.
  list.Add(scratch / "Spelled/PRESENT.TST");
  EXPECT_TRUE(m_frame->ExecuteCommand(ID_FILE_MRU_FILE1));
  EXPECT_EQ(0u, User().m_messageBoxes.count());
  EXPECT_EQ(onDisk, m_doc->GetPathName());
  EXPECT_EQ("Present.tst - Shell Test", m_frame->GetWindowText());
  EXPECT_EQ(onDisk, list[0]);
  // The entry is renamed in place rather than added a second time.
  EXPECT_EQ("", list[1]);

  // The folder is given in the wrong case and New.tst doesn't exist.
  m_doc->SetPathName((scratch / "SPELLED/New.tst").c_str());
  EXPECT_EQ(scratch / "Spelled/New.tst", m_doc->GetPathName());
  EXPECT_EQ("New.tst", m_doc->GetTitle());
}

// A path of 232 bytes, most of them its file name, shows shortened, so the menu
// stays narrow enough for its shortcuts; choosing it opens the whole path, which the
// list keeps.
TEST_F(ShellTest, ALongRecentFileShowsShortenedAndOpensByItsWholePath) {
  std::filesystem::path folder = testsupport::testOutputFolder() / "recent";
  while (folder.string().size() < 60) folder /= "campaign";
  // 232 minus the folder, one separator and ".tst" gives the number of 'n' letters, so the whole
  // path is exactly 232 bytes.
  const std::string name = std::string(232 - folder.string().size() - 1 - 4, 'n') + ".tst";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / name).string();
  ASSERT_EQ(232u, path.size());
  std::ofstream(path) << "x";
  CRecentFileList& list = *m_app.GetRecentFileList();
  list.Add(path);

  QMenu* menu = m_frame->FindMenuPopup("&Test");
  emit menu->aboutToShow();
  QAction* item = nullptr;
  for (QAction* action : menu->actions())
    if (action->data().toUInt() == ID_FILE_MRU_FILE1) item = action;
  ASSERT_NE(nullptr, item);
  EXPECT_TRUE(item->text().contains("...") && item->text().endsWith("nnn.tst"))
      << item->text().toStdString();
  const int screenWidth = menu->screen()->availableGeometry().width();
  // Checks the premise: shown whole, the path would be wider than the screen.
  ASSERT_GT(menu->fontMetrics().horizontalAdvance(QString::fromStdString(path)), screenWidth);
  // Shortening keeps the whole menu within half the screen width.
  EXPECT_LE(menu->sizeHint().width(), screenWidth / 2);

  // Triggering the item opens the full path, not the shortened text.
  item->trigger();
  EXPECT_EQ(path, m_doc->GetPathName());
  EXPECT_EQ(path, list[0]);
  list.WriteList();
  auto key = os::RegistryKey::open("Software\\Vendrak Entertainment\\afxtest\\Recent File List");
  ASSERT_TRUE(key);
  EXPECT_EQ(path, key->string("File1").value_or(""));
}

TEST_F(ShellTest, CaptureBelongsToOneWindowAtATime) {
  EXPECT_EQ(nullptr, CWnd::GetCapture());
  // SetCapture gives the capture to m_view, and the static GetCapture reports which window holds
  // it.
  m_view->SetCapture();
  EXPECT_EQ(m_view, CWnd::GetCapture());
  EXPECT_TRUE(CWnd::ReleaseCapture());
  EXPECT_EQ(nullptr, CWnd::GetCapture());
  // Releasing when no window holds the capture returns FALSE.
  EXPECT_FALSE(CWnd::ReleaseCapture());
}

TEST_F(ShellTest, ProfileValuesRoundTripUnderTheRegistryKey) {
  // A value that was never written returns the given default, 42.
  EXPECT_EQ(42u, m_app.GetProfileInt("Settings", "Missing", 42));
  EXPECT_TRUE(m_app.WriteProfileInt("Settings", "PreviewPages", 1));
  EXPECT_TRUE(m_app.WriteProfileString("Settings", "Name", "value"));
  EXPECT_EQ(1u, m_app.GetProfileInt("Settings", "PreviewPages", 0));
  EXPECT_EQ("value", m_app.GetProfileString("Settings", "Name"));
  // The values are written under a Settings subkey of the application's profile key.
  EXPECT_TRUE(os::registryKeyExists("Software\\Vendrak Entertainment\\afxtest\\Settings"));
}

}  // namespace

namespace {

class FailingFrame : public CFrameWnd {
  DECLARE_DYNCREATE(FailingFrame)
 protected:
  // Returning -1 from OnCreate makes the frame's creation fail.
  int OnCreate(LPCREATESTRUCT) override { return -1; }
};
IMPLEMENT_DYNCREATE(FailingFrame, CFrameWnd)

TEST(ShellStart, AFrameThatFailsToCreateFailsTheNewDocumentWithAMessage) {
  RegisterTestResources();
  TestApp app;
  testsupport::QtSession session(&app);
  app.AddDocTemplate(new CSingleDocTemplate(kResource, RUNTIME_CLASS(TestDoc),
                                            RUNTIME_CLASS(FailingFrame), RUNTIME_CLASS(TestView)));
  CCommandLineInfo info;
  // The new document then fails: ProcessShellCommand returns FALSE, no main window is left, and
  // one message box reports the failure.
  EXPECT_FALSE(app.ProcessShellCommand(info));
  EXPECT_EQ(nullptr, app.m_pMainWnd);
  ASSERT_EQ(1u, session.m_user->m_messageBoxes.count());
  EXPECT_EQ("Failed to create empty document.", session.m_user->m_messageBoxes.shown()[0].text);
}

TEST(ShellStart, TheCommandLineOpensAFileAndLeavesDashSwitchesToTheLibrary) {
  struct Case {
    std::vector<std::string> args;
    int command;
    std::string file;
  };
  // Arguments starting with '-' are skipped. The first other argument is the file to open, even
  // one starting with '/', and any after it are ignored.
  const std::vector<Case> cases = {
      {{}, CCommandLineInfo::FileNew, ""},
      {{"-memset=0x55", "-disableimagehlp"}, CCommandLineInfo::FileNew, ""},
      {{"-debughelper", "/maps/Hills.zmp"}, CCommandLineInfo::FileOpen, "/maps/Hills.zmp"},
      {{"C:\\Maps\\A.zmp", "B.zmp"}, CCommandLineInfo::FileOpen, "C:\\Maps\\A.zmp"},
  };
  for (const Case& c : cases) {
    TestApp app;
    // The program name comes first, followed by the case's arguments.
    std::vector<char*> argv{const_cast<char*>("afxtest")};
    for (const std::string& arg : c.args) argv.push_back(const_cast<char*>(arg.c_str()));
    int argc = static_cast<int>(argv.size());
    testsupport::QtSession session(&app);
    // AfxWinInit takes the arguments before ParseCommandLine reads them.
    ASSERT_TRUE(AfxWinInit(argc, argv.data()));
    CCommandLineInfo info;
    app.ParseCommandLine(info);
    EXPECT_EQ(c.command, info.m_nShellCommand);
    EXPECT_EQ(c.file, info.m_strFileName);
  }
}

}  // namespace
