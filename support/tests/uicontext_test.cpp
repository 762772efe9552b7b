/*
 * Tests the library's Qt user interface inside a real QApplication. It covers assert dialogs
 * raised on the GUI thread and from worker threads, the performance and memory status windows
 * toggled by Alt+Home and Alt+End, saved window positions, and live timer reports. AssertUser
 * stands in for the user: while it lives it is the afx modal hook and clicks a chosen button
 * instead of running the dialog. UiContextTest sets up the assert share, the Qt interface and the
 * library before each test body, and pumpUntil runs the event loop so work that workers post to
 * the GUI thread gets done.
 */
#include "support/qt/uicontext.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/afx/dialog.h"
#include "platform/afx/filedialog.h"
#include "platform/afx/modalhook.h"
#include "support/assertreport.h"
#include "support/heap.h"
#include "support/libraryinit.h"
#include "support/memorystatus.h"
#include "support/registrykey.h"
#include "support/tests/scratchsettings.h"
#include "support/timermap.h"
#include "testsupport/messagebox_fake.h"

namespace {

// Runs the GUI thread's event loop until `done` holds (or a generous bound is
// reached, so a fault fails the test instead of hanging it).
bool pumpUntil(const std::function<bool()>& done) {
  // The bound is 10000 rounds of at most 5 ms of event processing plus a 2 ms sleep, so a stuck
  // test fails after roughly 70 seconds instead of hanging.
  for (int round = 0; round < 10000 && !done(); ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

// Returns the first top-level dialog whose title matches exactly, or nullptr when none is open.
QDialog* windowTitled(const char* title) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (dialog != nullptr && dialog->windowTitle() == title) return dialog;
  }
  return nullptr;
}

QPushButton* buttonOf(QDialog* dialog, const char* text) {
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

// The user answers the assert dialog by clicking; `look` sees it first.
class AssertUser : public afx::ModalHook {
 public:
  // The previous hook is kept and restored by the destructor, so nested AssertUsers must be
  // destroyed in reverse order of creation.
  explicit AssertUser(std::function<int(CDialog&)> look)
      : m_look(std::move(look)), m_previous(afx::SetModalHook(this)) {}
  ~AssertUser() override { afx::SetModalHook(m_previous); }
  // The dialog never runs modally. Clicking the button whose ID look returns is what decides the
  // answer the assert code receives.
  intptr_t RunDialog(CDialog& dialog) override {
    dialog.ClickButton(static_cast<UINT>(m_look(dialog)));
    return 0;
  }
  // Any file dialog reached while the hook is installed is cancelled.
  intptr_t RunFileDialog(CFileDialog&) override { return IDCANCEL; }

 private:
  std::function<int(CDialog&)> m_look;
  afx::ModalHook* m_previous;
};

class UiContextTest : public ScratchSettingsTest {
 protected:
  // The order matters: the share variable is set and the Qt interface chosen before
  // Vendrak_InitLibrary, and the assert method is switched to the UI thread only after
  // initialisation.
  UiContextTest() {
    setenv("VENDRAK_ASSERT_SHARE", (m_folder + "/no-share").c_str(), 1);
    Vendrak_UseQtUserInterface();
    Vendrak_InitLibrary(INIT_NO_EXCEPTION_FILTER | INIT_NO_FPU_SETUP);
    Vendrak_SetAssertMethod(ASSERT_UI_THREAD);
  }
  ~UiContextTest() override { unsetenv("VENDRAK_ASSERT_SHARE"); }

  // Sends Alt with the key to a window of the program, as a user's keystroke
  // arrives.
  void pressAlt(Qt::Key key) {
    // sendEvent delivers the key synchronously, and the following processEvents runs anything the
    // handler posted.
    QKeyEvent press(QEvent::KeyPress, key, Qt::AltModifier);
    QApplication::sendEvent(&m_focus, &press);
    QCoreApplication::processEvents();
  }

  // QApplication keeps a reference to argc and uses argv for its whole life, so these members are
  // declared, and therefore built, before m_app. m_focus is declared after m_app because a widget
  // needs an existing application.
  int m_argc = 1;
  char m_name[8] = "support";
  char* m_argv[1] = {m_name};
  QApplication m_app{m_argc, m_argv};
  QWidget m_focus;
  testsupport::ScopedMessageBoxes m_boxes;
};

// Returns what Vendrak_DbgReport returns for an assert in "context.cpp" at the given line with the
// expression as the message.
int assertAt(int line, const char* expression) {
  return Vendrak_DbgReport(VENDRAK_REPORT_ASSERT, "context.cpp", line, nullptr, "%s", expression);
}

// On the GUI thread the dialog appears in place. The hook records the title, the report text of
// item 1007, and whether the just-close button is hidden, then answers Debug, which the report
// returns as 1.
TEST_F(UiContextTest, AnAssertOnTheGuiThreadShowsItsDialogInPlace) {
  ASSERT_TRUE(Vendrak_HasUiContext());
  std::string title;
  std::string report;
  bool justCloseHidden = false;
  AssertUser user([&](CDialog& dialog) {
    title = dialog.GetWindowText();
    report = dialog.GetDlgItemText(1007);
    justCloseHidden =
        !dialog.GetDlgItem(VENDRAK_ASSERT_JUST_CLOSE)->GetWidget()->isVisibleTo(dialog.GetWidget());
    return VENDRAK_ASSERT_DEBUG;
  });
  EXPECT_EQ(assertAt(5, "on the GUI thread"), 1);
  EXPECT_EQ(title, "Vendrak Entertainment Assert Display");
  EXPECT_NE(report.find("File: context.cpp\r\nLine: 5\r\n\r\nExpression: on the GUI thread\r\n"),
            std::string::npos)
      << report;
  EXPECT_TRUE(justCloseHidden);
}

// The worker's assert is handed to the GUI thread and blocks. The hook sees returned still false,
// which proves the wait. Ignore-always returns 0 and suppresses the second assert from the same
// line, so it neither shows a dialog nor waits.
TEST_F(UiContextTest, AWorkerWaitsUntilTheGuiThreadHasAnswered) {
  std::atomic<bool> returned{false};
  std::atomic<int> result{-1};
  bool returnedWhileShown = true;
  bool onGuiThread = false;
  AssertUser user([&](CDialog&) {
    returnedWhileShown = returned.load();
    onGuiThread = QThread::currentThread() == m_app.thread();
    return VENDRAK_ASSERT_IGNORE_ALWAYS;
  });
  std::thread worker([&] {
    result = assertAt(7, "from a worker");
    // Ignored from now on: no second dialog, no wait.
    assertAt(7, "from a worker");
    returned = true;
  });
  EXPECT_TRUE(pumpUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_FALSE(returnedWhileShown);
  EXPECT_TRUE(onGuiThread);
  EXPECT_EQ(result, 0);
}

// The dialogs come one after the other. The first answer is Debug (1) and the second Ignore-once
// (0), so the sum is 1 whichever worker went first.
TEST_F(UiContextTest, TwoWorkersAssertingAtOnceAreAnsweredOneAfterTheOther) {
  std::atomic<int> dialogs{0};
  std::atomic<int> finished{0};
  AssertUser user(
      [&](CDialog&) { return ++dialogs == 1 ? VENDRAK_ASSERT_DEBUG : VENDRAK_ASSERT_IGNORE_ONCE; });
  int results[2] = {-1, -1};
  std::thread first([&] {
    results[0] = assertAt(1, "first");
    ++finished;
  });
  std::thread second([&] {
    results[1] = assertAt(2, "second");
    ++finished;
  });
  EXPECT_TRUE(pumpUntil([&] { return finished == 2; }));
  first.join();
  second.join();
  EXPECT_EQ(dialogs, 2);
  EXPECT_EQ(results[0] + results[1], 1);
}

// The window exists from start-up but stays hidden, and each Alt+Home toggles it.
TEST_F(UiContextTest, ThePerformanceWindowIsMadeHiddenAndFollowsAltHome) {
  QDialog* performance = windowTitled("Vendrak Performance Monitoring");
  ASSERT_NE(performance, nullptr) << "made at start-up";
  EXPECT_FALSE(performance->isVisible());
  EXPECT_EQ(windowTitled("Vendrak Memory Status"), nullptr) << "only with -memorystatus";
  pressAlt(Qt::Key_Home);
  EXPECT_TRUE(pumpUntil([&] { return performance->isVisible(); }));
  pressAlt(Qt::Key_Home);
  EXPECT_TRUE(pumpUntil([&] { return !performance->isVisible(); }));
  // The hidden "&Raise priority" stays hidden when the window shows.
  pressAlt(Qt::Key_Home);
  EXPECT_TRUE(pumpUntil([&] { return performance->isVisible(); }));
  // Every checkbox except "&Raise priority" must be visible.
  for (QCheckBox* box : performance->findChildren<QCheckBox*>()) {
    EXPECT_EQ(box->isVisible(), box->text() != "&Raise priority") << box->text().toStdString();
  }
}

// The window is opened first, so the first Alt+End hides it and the second shows it again.
TEST_F(UiContextTest, TheMemoryWindowShowsTheHeapAndFollowsAltEnd) {
  CVendrakMemoryStatusWindow::Get().Open();
  QDialog* memory = windowTitled("Vendrak Memory Status");
  ASSERT_NE(memory, nullptr);
  EXPECT_TRUE(memory->isVisible());
  auto* statistics = memory->findChild<QPlainTextEdit*>();
  ASSERT_NE(statistics, nullptr);

  // After the reset, three 1000-byte blocks are allocated and one is freed, so the window should
  // show current 2, maximum 3 and 3,000 bytes requested. The text refreshes asynchronously, so the
  // test waits for it.
  Vendrak_ResetMemoryStats();
  void* blocks[3];
  for (void*& block : blocks) block = Vendrak_Malloc(1000);
  Vendrak_Free(blocks[1]);
  EXPECT_TRUE(pumpUntil([&] {
    return statistics->toPlainText().contains("Current Allocations:              2\n");
  })) << statistics->toPlainText().toStdString();
  const QString text = statistics->toPlainText();
  EXPECT_TRUE(text.contains("Max Allocations:                  3\n"));
  EXPECT_TRUE(text.contains("Bytes Requested:              3,000\n"));
  EXPECT_EQ(statistics->font().styleHint(), QFont::TypeWriter) << "the columns line up";

  pressAlt(Qt::Key_End);
  EXPECT_TRUE(pumpUntil([&] { return !memory->isVisible(); }));
  pressAlt(Qt::Key_End);
  EXPECT_TRUE(pumpUntil([&] { return memory->isVisible(); }));
  Vendrak_Free(blocks[0]);
  Vendrak_Free(blocks[2]);
}

// Close hides the window and stores its position under the registry key. A LeftEdge that reads
// other than the default -500 shows the store happened, and the stored spot is restored when the
// window is shown again after being moved to 0,0.
TEST_F(UiContextTest, AWindowClosedAfterAMoveComesBackThere) {
  CVendrakMemoryStatusWindow::Get().Open();
  QDialog* memory = windowTitled("Vendrak Memory Status");
  ASSERT_NE(memory, nullptr);
  memory->move(321, 234);
  const QPoint moved = memory->pos();
  QPushButton* close = buttonOf(memory, "Close");
  ASSERT_NE(close, nullptr);
  close->click();
  EXPECT_FALSE(memory->isVisible());
  CVendrakRegistryKey key(true, "WindowPositions\\Memory Status", VENDRAK_LIBRARY_GROUP);
  EXPECT_NE(key.ReadLong("LeftEdge", -500, 50000, -500), -500);
  memory->move(0, 0);
  pressAlt(Qt::Key_End);
  EXPECT_TRUE(pumpUntil([&] { return memory->isVisible(); }));
  EXPECT_EQ(memory->pos(), moved);
}

// Setting a timer map entry adds one row to the list, selects row 0, and shows that entry's text
// in the report pane.
TEST_F(UiContextTest, TimerReportsAppearInThePerformanceWindow) {
  QDialog* performance = windowTitled("Vendrak Performance Monitoring");
  ASSERT_NE(performance, nullptr);
  pressAlt(Qt::Key_Home);
  Vendrak_GetTimerMap().Set("Render", "Elapsed time for 'Render' is 0.5 sec\n");
  auto* timers = performance->findChild<QListWidget*>();
  ASSERT_NE(timers, nullptr);
  EXPECT_TRUE(pumpUntil([&] { return timers->count() == 1; }));
  EXPECT_EQ(timers->currentRow(), 0);
  auto* report = performance->findChild<QPlainTextEdit*>();
  EXPECT_TRUE(pumpUntil([&] { return report->toPlainText().startsWith("Elapsed time"); }));
}

}  // namespace
