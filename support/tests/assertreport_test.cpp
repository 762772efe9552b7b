/*
 * Tests the assert reporting path: message parsing, report layout, where each assert method runs
 * the dialog, the dialog's buttons, hand-off of worker asserts to a UI context thread, and
 * whole-program behaviour. AssertTest gives each in-process test a scratch settings folder, a
 * share path that does not exist, scripted dialogs and fake message boxes. Each test's m_play
 * lambda plays the dialog by clicking its items while it is up. Behaviour that ends the process or
 * depends on switches runs in the assertprobe program, started in its own folder, and the checks
 * read its exit code and files.
 */
#include "support/assertreport.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "support/assertdialog.h"
#include "support/crashreport.h"
#include "support/libraryinit.h"
#include "support/tests/scratchsettings.h"
#include "support/tests/scripteddialogs.h"
#include "testsupport/messagebox_fake.h"
#include "testsupport/probefolder.h"

namespace {

using testsupport::countOf;
using testsupport::ProbeFolder;

// Asserts at the given line of "probe.cpp" and returns the entry point's result, which tests
// compare with the button pressed.
int assertAt(int line, const char* expression) {
  return Vendrak_DbgReport(VENDRAK_REPORT_ASSERT, "probe.cpp", line, nullptr, "%s", expression);
}

// Members are built after the scratch settings base, so the dialog and message box replacements
// are in place for the whole test body.
class AssertTest : public ScratchSettingsTest {
 protected:
  // Each test starts from the in-place method, so a dialog appears on the asserting thread unless
  // the test changes the method.
  AssertTest() {
    // No share is reachable: the remote exchange stays out of these tests.
    setenv("VENDRAK_ASSERT_SHARE", (m_folder + "/no-share").c_str(), 1);
    Vendrak_SetAssertMethod(ASSERT_IN_PLACE);
  }
  // Removes the variable again so later tests see no share path.
  ~AssertTest() override { unsetenv("VENDRAK_ASSERT_SHARE"); }

  // Scripted dialogs and fake message boxes for the test's lifetime; their shown() lists record
  // what was displayed, in order.
  ScopedScriptedDialogs m_dialogs;
  testsupport::ScopedMessageBoxes m_boxes;
};

TEST(AssertMessage, LocatedMessagesSplitIntoFileLineAndExpression) {
  struct Case {
    const char* message;
    const char* file;
    int line;
    const char* expression;
  };
  const Case cases[] = {
      {"probe.cpp(12) : Assertion failed: x > 0\n", "probe.cpp", 12, "x > 0"},
      {"C:\\src\\a(1).cpp(7) : Assertion failed: a::b()\n", "C:\\src\\a(1).cpp", 7, "a::b()"},
      {"probe.cpp(3) : Assertion failed!\n", "probe.cpp", 3, "Assertion failed!"},
      {"probe.cpp(3) : no colon here", "probe.cpp", 3, "no colon here"},
      // Anything else is shown whole.
      {"just a message (with parentheses)", "", 0, "just a message (with parentheses)"},
      {"file(x) : text", "", 0, "file(x) : text"},
      {"(12) : no file", "", 0, "(12) : no file"},
      {"file(99999999999999) : too long a line", "", 0, "file(99999999999999) : too long a line"},
      {"", "", 0, ""},
  };
  for (const Case& c : cases) {
    const vendrak::AssertLocation location = vendrak::parseAssertMessage(c.message);
    EXPECT_EQ(location.file, c.file) << c.message;
    EXPECT_EQ(location.line, c.line) << c.message;
    EXPECT_EQ(location.expression, c.expression) << c.message;
  }
}

// The format arguments are applied before display, so "%s > %d" with "x" and 0 shows as "x > 0".
// The report begins with "Program: " and holds the system, register and stack sections.
TEST_F(AssertTest, TheReportNamesTheAssertAndShowsTheMachineAndRegisters) {
  EXPECT_EQ(Vendrak_DbgReport(VENDRAK_REPORT_ASSERT, "probe.cpp", 12, nullptr, "%s > %d", "x", 0),
            0);
  ASSERT_EQ(m_dialogs.shown().size(), 1u);
  const std::string text = m_dialogs.shown()[0].reportText;
  EXPECT_NE(text.find("\r\nFile: probe.cpp\r\nLine: 12\r\n\r\nExpression: x > 0\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.rfind("Program: ", 0), 0u);
  for (const char* part : {"\r\n\tSystem Configuration:\r\n\r\n", " caused an assert in\r\nmodule ",
                           "Registers:\r\nRAX=", " CS=0000000000000000 RIP=", "Stack dump:\r\n"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(text.find("\n\n"), std::string::npos) << "every line end is CR LF";
  // The capture starts in the function that asserted.
  VendrakAssertCapture capture;
  Vendrak_GetAssertCapture(&capture);
  // More than one frame and at least one stack word show that a capture was taken at the assert.
  EXPECT_GT(capture.frameCount, 1);
  EXPECT_GT(capture.wordCount, 0);
}

// Each case reads the newest dialog. A null format shows "Assertion failed!", an error type
// formats like an assert, and a 5000-character format is replaced by a fixed error text rather
// than cut.
TEST_F(AssertTest, MessagesAreFormattedByTypeFileAndFormat) {
  struct Case {
    int type;
    const char* file;
    const char* format;
    const char* expression;
  };
  const std::string tooLong(5000, 'y');
  const Case cases[] = {
      {VENDRAK_REPORT_ASSERT, "a.cpp", "%s", "x > 0"},
      {VENDRAK_REPORT_ASSERT, "a.cpp", nullptr, "Assertion failed!"},
      {VENDRAK_REPORT_ERROR, "a.cpp", "%s", "x > 0"},
      {VENDRAK_REPORT_ASSERT, "a.cpp", tooLong.c_str(),
       "Vendrak_DbgReport: String too long or IO Error"},
  };
  for (const Case& c : cases) {
    Vendrak_DbgReport(c.type, c.file, 5, nullptr, c.format, "x > 0");
    const std::string text = m_dialogs.shown().back().reportText;
    EXPECT_NE(text.find("Expression: " + std::string(c.expression) + "\r\n"), std::string::npos)
        << text.substr(0, 200);
  }
  // Without a file the message is shown whole.
  Vendrak_DbgReport(VENDRAK_REPORT_ASSERT, nullptr, 0, nullptr, "%s", "x > 0");
  // With no file the expression keeps the "Assertion failed: " prefix, because the whole located
  // message is shown.
  EXPECT_NE(m_dialogs.shown().back().reportText.find(
                "File: \r\nLine: 0\r\n\r\nExpression: Assertion failed: x > 0\r\n"),
            std::string::npos);
}

// The log path is the test binary's folder plus a fixed file name.
TEST(AssertLog, LiesBesideTheProgram) {
  EXPECT_EQ(std::string(Vendrak_GetAssertLogPath()),
            std::string(VENDRAK_TEST_BINARY_DIR) + "/assertmessages.txt");
}

// Warnings return 0 until Vendrak_SetWarningResult is called, then 1. They show no dialog and
// leave the assert count alone. Through the hook they return 1 without writing *result. A report
// type the entry point does not know returns -1.
TEST_F(AssertTest, WarningsGiveTheWarningResultAndNothingElse) {
  const int32_t asserts = Vendrak_GetAssertCount();
  EXPECT_EQ(Vendrak_DbgReport(VENDRAK_REPORT_WARNING, "a.cpp", 1, nullptr, "w"), 0);
  Vendrak_SetWarningResult();
  EXPECT_EQ(Vendrak_DbgReport(VENDRAK_REPORT_WARNING, "a.cpp", 1, nullptr, "w"), 1);
  int result = -5;
  EXPECT_EQ(Vendrak_AssertReportHook(VENDRAK_REPORT_WARNING, "w", &result), 1);
  EXPECT_EQ(result, -5);
  EXPECT_EQ(Vendrak_GetAssertCount(), asserts);
  EXPECT_TRUE(m_dialogs.shown().empty());
  EXPECT_EQ(Vendrak_DbgReport(7, "a.cpp", 1, nullptr, "w"), -1) << "unknown types";
}

TEST_F(AssertTest, EachMethodRunsTheDialogWhereItSaysOrNotAtAll) {
  m_dialogs.m_play = [](ScriptedWindow& window) { window.click(VENDRAK_ASSERT_DEBUG); };
  struct Case {
    int method;
    int result;
    bool dialog;
    bool onThisThread;
  };
  const Case cases[] = {
      {ASSERT_UI_THREAD, 1, true, false},  // no UI context: a thread of its own
      {ASSERT_IN_PLACE, 1, true, true},    {ASSERT_ALWAYS_DEBUG, 1, false, false},
      {ASSERT_IGNORE, 0, false, false},    {ASSERT_LOG_ONLY, 0, false, false},
      {ASSERT_NEW_THREAD, 1, true, false},
  };
  // Dialogs run on another thread than this one, so a new thread does not
  // hand its dialog back here.
  m_dialogs.m_dialogThread = std::thread::id();
  for (const Case& c : cases) {
    Vendrak_SetAssertMethod(c.method);
    const size_t before = m_dialogs.shown().size();
    const int32_t counted = Vendrak_GetAssertCount();
    EXPECT_EQ(assertAt(10 + c.method, "x"), c.result) << c.method;
    EXPECT_EQ(Vendrak_GetAssertCount(), counted + 1) << c.method;
    ASSERT_EQ(m_dialogs.shown().size(), before + (c.dialog ? 1 : 0)) << c.method;
    if (c.dialog) {
      EXPECT_EQ(m_dialogs.shown().back().thread == std::this_thread::get_id(), c.onThisThread)
          << c.method;
    }
  }
}

// The hook gets an already formatted message, takes file and line from it, and gives its answer
// both as the return value and through *result.
TEST_F(AssertTest, TheReportHookHandlesAssertsLikeTheEntryPoint) {
  m_dialogs.m_play = [](ScriptedWindow& window) { window.click(VENDRAK_ASSERT_DEBUG); };
  int result = -1;
  EXPECT_EQ(Vendrak_AssertReportHook(VENDRAK_REPORT_ASSERT, "hook.cpp(4) : Assertion failed: h\n",
                                     &result),
            1);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(m_dialogs.shown().size(), 1u);
  EXPECT_NE(m_dialogs.shown()[0].reportText.find("File: hook.cpp\r\nLine: 4"), std::string::npos);
}

TEST_F(AssertTest, IgnoreAlwaysSkipsTheSameFileAndLine) {
  m_dialogs.m_play = [](ScriptedWindow& window) { window.click(VENDRAK_ASSERT_IGNORE_ALWAYS); };
  EXPECT_EQ(assertAt(1, "first"), 0);
  EXPECT_EQ(assertAt(1, "another expression, same place"), 0);
  EXPECT_EQ(m_dialogs.shown().size(), 1u);
  assertAt(2, "another place");
  EXPECT_EQ(m_dialogs.shown().size(), 2u);
}

// Disable All shows one message box, records the dialog's result as Ignore Once, and makes later
// asserts return 0 with no dialog. The assert count still grows by one per assert.
TEST_F(AssertTest, DisableAllSilencesEveryLaterAssertButStillCountsThem) {
  m_dialogs.m_play = [](ScriptedWindow& window) { window.click(VENDRAK_ASSERT_DISABLE_ALL); };
  EXPECT_EQ(assertAt(1, "x"), 0);
  ASSERT_EQ(m_boxes.count(), 1u);
  EXPECT_EQ(m_boxes.shown()[0].text, "All asserts disabled");
  EXPECT_EQ(m_boxes.shown()[0].caption, "Assert");
  EXPECT_EQ(m_dialogs.shown()[0].result, VENDRAK_ASSERT_IGNORE_ONCE);
  const int32_t counted = Vendrak_GetAssertCount();
  EXPECT_EQ(assertAt(2, "y"), 0);
  EXPECT_EQ(Vendrak_GetAssertCount(), counted + 1);
  EXPECT_EQ(m_dialogs.shown().size(), 1u);
  EXPECT_TRUE(Vendrak_AreAssertsDisabled());
}

// Hidden items, the check box and centring are captured inside m_play while the dialog is up.
// Clicks that must not end the dialog are checked through m_ended, so the last click is the one
// that closes it.
TEST_F(AssertTest, TheDialogHidesJustCloseAndShowsTheRemoteSetting) {
  bool played = false;
  std::map<int32_t, bool> hidden;
  bool checked = false;
  bool centred = false;
  m_dialogs.m_play = [&](ScriptedWindow& window) {
    played = true;
    hidden = window.m_hidden;
    checked = window.GetCheck(1024);
    centred = window.m_centred;
    window.click(VENDRAK_ASSERT_JUST_CLOSE);  // ignored for a local assert
    window.click(VENDRAK_IDCANCEL);           // so are Escape and the close box
    EXPECT_FALSE(window.m_ended);
    window.click(VENDRAK_ASSERT_IGNORE_ONCE);
  };
  assertAt(1, "x");
  EXPECT_TRUE(played);
  EXPECT_TRUE(hidden[VENDRAK_ASSERT_JUST_CLOSE]);
  EXPECT_TRUE(checked) << "remote asserts are on unless the settings say otherwise";
  EXPECT_TRUE(centred);
}

// Without a backend, the located message goes to a message box with its own caption, and the
// assert returns 0.
TEST_F(AssertTest, WithoutAnyDialogTheMessageGoesToAMessageBoxAndTheAssertIsIgnoredOnce) {
  Vendrak_SetDialogBackend(nullptr);
  EXPECT_EQ(assertAt(3, "x"), 0);
  ASSERT_EQ(m_boxes.count(), 1u);
  EXPECT_EQ(m_boxes.shown()[0].caption, "Assert dialog failed to open");
  EXPECT_EQ(m_boxes.shown()[0].text, "probe.cpp(3) : Assertion failed: x\n");
}

// Copy, save and mail build one text from the report and the description.
TEST_F(AssertTest, CopyPutsTheReportAndTheDescriptionOnTheClipboard) {
  // The copied text uses plain '\n': the CR LF of both the report and the typed description is
  // converted, so no '\r' remains.
  Vendrak_SetProductInfo(nullptr, "selvidra", nullptr);
  std::string clipboard;
  m_dialogs.m_play = [&](ScriptedWindow& window) {
    window.SetItemText(1008, "It happens when I\r\nclick twice");
    window.click(1004);
    clipboard = window.m_clipboard;
    window.click(VENDRAK_ASSERT_IGNORE_ONCE);
  };
  assertAt(1, "x");
  EXPECT_EQ(clipboard.rfind("\tAssert text:\n\nProgram: ", 0), 0u);
  EXPECT_NE(clipboard.find("\n\tDescription of when assert occurs:\n\nIt happens when I\nclick "
                           "twice\n"),
            std::string::npos);
  EXPECT_EQ(clipboard.find('\r'), std::string::npos);
}

// A fake UI context: a thread of its own that runs the requests posted to it,
// as the GUI thread does with its queued calls.
class ThreadUiContext : public VendrakUiContext {
 public:
  // m_thread is declared last, so the mutex, condition and queue are built before the thread
  // starts running run().
  ThreadUiContext() : m_thread([this] { run(); }) {}
  // m_stop is set under the lock so run() cannot miss the wake-up. run() returns only once the
  // queue is empty, so calls already posted still run before join().
  ~ThreadUiContext() override {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }

  // Queues a call that runs Vendrak_AssertThreadProc on the context thread, and always reports
  // success.
  bool PostAssertRequest(VendrakAssertRequest* request) override {
    {
      std::lock_guard lock(m_mutex);
      m_queue.push_back([request] { Vendrak_AssertThreadProc(request); });
    }
    m_changed.notify_all();
    return true;
  }
  // Lets the library tell that an assert is already on the context thread, where posting to its
  // own busy queue would never be served.
  bool IsContextThread() const override { return std::this_thread::get_id() == m_thread.get_id(); }

  // Lets tests run any code on the context thread, behind requests already queued.
  void post(std::function<void()> call) {
    {
      std::lock_guard lock(m_mutex);
      m_queue.push_back(std::move(call));
    }
    m_changed.notify_all();
  }
  // Waits until this many calls wait in the queue.
  void waitForQueued(size_t count) {
    std::unique_lock lock(m_mutex);
    // Each push calls notify_all, which wakes this waiter as well as run(). The count is of calls
    // still waiting, not yet taken by run().
    m_changed.wait(lock, [&] { return m_queue.size() >= count; });
  }
  std::thread::id id() const { return m_thread.get_id(); }

 private:
  // Takes one call under the lock and runs it with the lock released. A call can then post more
  // work or block, as a dialog in waitForQueued does, without holding up the queue.
  void run() {
    for (;;) {
      std::function<void()> call;
      {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_stop || !m_queue.empty(); });
        // Reached with an empty queue only when stopping, so a stop request with work left still
        // drains the queue first.
        if (m_queue.empty()) return;
        call = std::move(m_queue.front());
        m_queue.pop_front();
      }
      call();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::function<void()>> m_queue;
  bool m_stop = false;
  std::thread m_thread;
};

// Global because the starter is a lambda without captures and cannot reach the fixture.
ThreadUiContext* g_context = nullptr;

class HandOffTest : public AssertTest {
 protected:
  // g_context is set before the starter is installed, so the starter never returns null. Dialogs
  // are then expected on the context's thread.
  HandOffTest() {
    g_context = &m_context;
    Vendrak_SetUiContextStarter([]() -> VendrakUiContext* { return g_context; });
    Vendrak_InitLibrary(INIT_NO_EXCEPTION_FILTER | INIT_NO_FPU_SETUP);
    m_dialogs.m_dialogThread = m_context.id();
    Vendrak_SetAssertMethod(ASSERT_UI_THREAD);
  }

  // Declared in the derived fixture, so it is destroyed, and its thread joined, before
  // AssertTest's dialogs and message boxes go away.
  ThreadUiContext m_context;
};

// The worker's assert is posted to the context thread, and the worker blocks until the answer
// returns. returned is still false while the dialog plays, and the Debug result 1 reaches the
// worker.
TEST_F(HandOffTest, AWorkerWaitsForTheUiContextToAnswer) {
  ASSERT_TRUE(Vendrak_HasUiContext());
  std::atomic<bool> returned{false};
  bool returnedWhileShown = true;
  m_dialogs.m_play = [&](ScriptedWindow& window) {
    returnedWhileShown = returned.load();
    window.click(VENDRAK_ASSERT_DEBUG);
  };
  int result = -1;
  std::thread worker([&] {
    result = assertAt(1, "from a worker");
    returned = true;
  });
  worker.join();
  EXPECT_FALSE(returnedWhileShown) << "the worker waits while the dialog is up";
  EXPECT_EQ(result, 1);
  ASSERT_EQ(m_dialogs.shown().size(), 1u);
  EXPECT_EQ(m_dialogs.shown()[0].thread, m_context.id());
}

TEST_F(HandOffTest, TwoWorkersAssertingAtOnceAreBothAnswered) {
  std::atomic<int> shownCount{0};
  m_dialogs.m_play = [&](ScriptedWindow& window) {
    // The first dialog stays up until the second worker's request waits behind
    // it, so both workers are inside their asserts at the same time.
    if (shownCount++ == 0) m_context.waitForQueued(1);
    // shownCount has already been incremented, and the second dialog starts only after the first
    // returns. So the first dialog sees 1 and answers Debug, and the second sees 2 and answers
    // Ignore Once.
    window.click(shownCount == 1 ? VENDRAK_ASSERT_DEBUG : VENDRAK_ASSERT_IGNORE_ONCE);
  };
  int results[2] = {-1, -1};
  std::thread first([&] { results[0] = assertAt(1, "first worker"); });
  std::thread second([&] { results[1] = assertAt(2, "second worker"); });
  first.join();
  second.join();
  EXPECT_EQ(m_dialogs.shown().size(), 2u);
  EXPECT_EQ(results[0] + results[1], 1) << "one answered Debug, the other Ignore Once";
}

// An assert posted to the context thread runs there directly, so its dialog is recorded with the
// context's own thread id.
TEST_F(HandOffTest, AnAssertOnTheContextThreadRunsInPlace) {
  std::atomic<int> result{-1};
  std::atomic<bool> done{false};
  m_dialogs.m_play = [](ScriptedWindow& window) { window.click(VENDRAK_ASSERT_DEBUG); };
  m_context.post([&] {
    result = assertAt(1, "on the context's own thread");
    done = true;
  });
  m_context.post([] {});
  while (!done) std::this_thread::yield();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(m_dialogs.shown()[0].thread, m_context.id());
}

// With the in-place method each thread shows its own dialog. Both m_play calls block until up
// reaches 2, so the test would hang if the second dialog were refused or run as nested while the
// first is up.
TEST_F(AssertTest, TwoThreadsWithDialogsUpAtOnceAreNotNested) {
  // Each thread shows its own dialog; both are up before either is answered.
  std::mutex mutex;
  std::condition_variable bothUp;
  int up = 0;
  m_dialogs.m_play = [&](ScriptedWindow& window) {
    std::unique_lock lock(mutex);
    ++up;
    bothUp.notify_all();
    bothUp.wait(lock, [&] { return up == 2; });
    window.click(VENDRAK_ASSERT_IGNORE_ONCE);
  };
  std::thread first([] { assertAt(1, "a"); });
  std::thread second([] { assertAt(2, "b"); });
  first.join();
  second.join();
  EXPECT_EQ(m_dialogs.shown().size(), 2u);
}

// The probe's backend asserts again from inside RunModal. The nested assert is written to
// ErrorLog.txt and the program ends with the expected abort exit code.
TEST(AssertProbe, AnAssertInsideItsOwnDialogIsNestedAndEndsTheProgram) {
  ProbeFolder probe("assertprobe");
  EXPECT_EQ(probe.run({"nested", "-disableimagehlplines"}), 128 + SIGABRT);
  EXPECT_NE(probe.read("ErrorLog.txt").find("Nested assert! File inner.cpp, Line 7"),
            std::string::npos);
}

TEST(AssertProbe, TheLogHoldsEachReportButNotIgnoredOnes) {
  ProbeFolder probe("assertprobe");
  ASSERT_EQ(probe.run({"log"}), 0);
  const std::string log = probe.read("assertmessages.txt");
  EXPECT_EQ(
      log.rfind("\r\n\r\n\r\n\r\n\r\n<--------- Beginning report: not fixed --------->\r\n\r\n"
                "probe.cpp(12) : Assertion failed: x > 0\r\n\r\n\tSystem Configuration:\r\n",
                0),
      0u)
      << log.substr(0, 300);
  for (const char* part :
       {"assertprobe caused an assert in\r\nmodule assertprobe.\r\nRegisters:\r\n",
        "Stack dump:\r\n", "Module list"}) {
    EXPECT_NE(log.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(log.find("not logged"), std::string::npos) << "method 3 logs nothing";

  ProbeFolder ignoring("assertprobe");
  ASSERT_EQ(ignoring.run({"ignore", "1006"}), 0);
  const std::string ignored = ignoring.read("assertmessages.txt");
  EXPECT_NE(ignored.find("probe.cpp(20) : Assertion failed: first"), std::string::npos);
  EXPECT_EQ(ignored.find("same place"), std::string::npos) << "skipped before it is logged";
  EXPECT_NE(ignored.find("probe.cpp(21) : Assertion failed: another place"), std::string::npos);
}

TEST(AssertProbe, TheIgnoreListHoldsTwoHundredPlaces) {
  ProbeFolder probe("assertprobe");
  ASSERT_EQ(probe.run({"ignorelist", "1006", "-disableimagehlp"}), 0);
  const std::string log = probe.read("assertmessages.txt");
  EXPECT_EQ(countOf(log, "probe.cpp(200) : "), 1);
  EXPECT_EQ(countOf(log, "probe.cpp(201) : "), 2);
}

// The probe sets log-only itself and exits with the method in effect. A switch value naming a
// known method wins, in decimal or hex, while 7 and an empty value leave log-only.
TEST(AssertProbe, TheMethodSwitchWinsWhenItNamesAMethod) {
  ProbeFolder probe("assertprobe");
  EXPECT_EQ(probe.run({"method"}), ASSERT_LOG_ONLY);
  EXPECT_EQ(probe.run({"method", "-assertmethod=2"}), ASSERT_ALWAYS_DEBUG);
  EXPECT_EQ(probe.run({"method", "-assertmethod=0x5"}), ASSERT_NEW_THREAD);
  EXPECT_EQ(probe.run({"method", "-assertmethod=7"}), ASSERT_LOG_ONLY);
  EXPECT_EQ(probe.run({"method", "-assertmethod="}), ASSERT_LOG_ONLY);
}

// Each answer given to the probe's single assert ends the program its own way. When the entry
// point returns, the probe exits with 100 plus the result.
TEST(AssertProbe, TheAbortAnswersEndTheProgramTheirWay) {
  struct Case {
    const char* answer;
    int exitCode;
  };
  const Case cases[] = {
      {"1", 100},  // Ignore Once: the entry point returns 0
      {"1005", 101}, {"3", 128 + SIGABRT}, {"1020", 3}, {"1021", 3},
      {"1022", 3},   {"1023", 1},  // the fatal application exit shows its text and ends with 1
  };
  ProbeFolder probe("assertprobe");
  for (const Case& c : cases) {
    EXPECT_EQ(probe.run({"answer", c.answer, "-disableimagehlplines"}), c.exitCode) << c.answer;
  }
}

}  // namespace
