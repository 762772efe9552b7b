/*
 * Tests the remote assert exchange. When an assert fires and VENDRAK_ASSERT_SHARE names a folder,
 * the report is written there as <computer>_asserttext.txt. A poll timer on the assert dialog then
 * reads <computer>_assertresponse.txt and posts any valid answer as a dialog command. The fixture
 * keeps settings in a scratch folder, runs dialogs through ScopedScriptedDialogs with no GUI and
 * fakes message boxes. assertWith runs one assert under a script, and the tests check which
 * responses count, who may own them, how the text file is created, the enabling check box, the
 * answering side and the parser on its own.
 */
#include "support/remoteassert.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/assertdialog.h"
#include "support/registrykey.h"
#include "support/tests/scratchsettings.h"
#include "support/tests/scripteddialogs.h"
#include "testsupport/files.h"
#include "testsupport/messagebox_fake.h"
#include "testsupport/tempfolder.h"

namespace fs = std::filesystem;

namespace {

// Timer id the assert dialog sets for polling. A scripted window only records timers and never
// fires them, so the tests tick this id by hand.
constexpr uint32_t kPollTimer = 1234;

// Binary mode with truncation writes exactly the given bytes, including a \r\n ending, in place of
// any old content. The stream is a temporary, so the file is flushed and closed before the call
// returns.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The tests pass false to the key when writing and true when reading.
void setRemoteSetting(const char* name, const char* text) {
  CVendrakRegistryKey(false, "RemoteAssert", VENDRAK_LIBRARY_GROUP).WriteString(name, text);
}

class RemoteAssertTest : public ScratchSettingsTest {
 protected:
  // The share and the variable pointing at it must exist before any assert runs. The computer name
  // is the host name cut at its first dot, so a fully qualified host still gives a short prefix
  // for the file names. Holding back one byte of the zeroed buffer keeps the name terminated even
  // if gethostname truncates it.
  RemoteAssertTest() {
    fs::create_directories(m_share);
    setenv("VENDRAK_ASSERT_SHARE", m_share.c_str(), 1);
    Vendrak_SetAssertMethod(ASSERT_IN_PLACE);
    char host[256] = {};
    gethostname(host, sizeof(host) - 1);
    m_computer = std::string(host).substr(0, std::string(host).find('.'));
  }
  // Unsetting the variable keeps this test's scratch share from reaching later tests in the
  // process.
  ~RemoteAssertTest() override { unsetenv("VENDRAK_ASSERT_SHARE"); }

  void SetUp() override {
    // Every path below is built from m_computer, so the test is skipped when no host name was
    // found or the name is longer than 16 characters.
    if (m_computer.empty() || m_computer.size() > 16) GTEST_SKIP() << "no short computer name";
  }

  // These are the two files of the exchange for this machine: the report this side writes, and the
  // answer another machine leaves.
  std::string textPath() const { return m_share + "/" + m_computer + "_asserttext.txt"; }
  std::string responsePath() const { return m_share + "/" + m_computer + "_assertresponse.txt"; }

  // Asserts once; `play` runs while the dialog is up.
  int assertWith(std::function<void(ScriptedWindow&)> play) {
    // If the script leaves the dialog open, the wrapper clicks Ignore Once, so the assert still
    // returns. The cases below see that as a result of 0.
    m_dialogs.m_play = [play](ScriptedWindow& window) {
      play(window);
      if (!window.m_ended) window.click(VENDRAK_ASSERT_IGNORE_ONCE);
    };
    return Vendrak_DbgReport(VENDRAK_REPORT_ASSERT, "remote.cpp", 9, nullptr, "%s", "x");
  }

  // Base-class members are built before this one, so m_folder is already set when this initializer
  // runs.
  const std::string m_share = m_folder + "/share";
  std::string m_computer;
  // Installs the scripted back end for the fixture's life and puts the previous one back in its
  // destructor.
  ScopedScriptedDialogs m_dialogs;
  testsupport::ScopedMessageBoxes m_boxes;
};

TEST_F(RemoteAssertTest, TheReportGoesToTheShareAndTheAnswerComesBack) {
  writeFile(responsePath(), " Assert Result is 1\n");  // left over from an earlier assert
  bool staleResponseRemoved = false;
  std::string shared;
  std::string shown;
  const int result = assertWith([&](ScriptedWindow& window) {
    // This is checked while the dialog is up. The stale answer must be gone before polling starts,
    // or it would be taken as this assert's answer.
    staleResponseRemoved = !fs::exists(responsePath());
    shared = testsupport::readText(textPath());
    shown = window.GetItemText(1007);
    ASSERT_EQ(window.m_timers.count(kPollTimer), 1u);
    // A poll before any answer exists must post nothing.
    window.tick(kPollTimer);
    EXPECT_TRUE(window.m_posted.empty()) << "nothing answered yet";
    writeFile(responsePath(), " Assert Result is 1005\r\n");
    window.tick(kPollTimer);
    window.tick(kPollTimer);
    EXPECT_EQ(window.m_posted, std::vector<int32_t>{1005}) << "one answer is taken once";
    // Delivering the posted 1005 as a click is what ends the dialog, and the assert then returns
    // 1.
    window.deliverPosted();
  });
  EXPECT_EQ(result, 1) << "the other machine chose Debug";
  EXPECT_TRUE(staleResponseRemoved);
  EXPECT_EQ(shared, shown);
  // The report uses \r\n line ends.
  EXPECT_NE(shared.find("File: remote.cpp\r\nLine: 9\r\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(textPath())) << "the text file goes with the dialog";
}

TEST_F(RemoteAssertTest, ResponsesThatDoNotEndTheDialogOrComeFromElsewhereAreIgnored) {
  const std::string elsewhere = m_folder + "/elsewhere.txt";
  // A valid answer kept outside the share. It is the target of the link case, so following the
  // link would find a real answer.
  writeFile(elsewhere, " Assert Result is 3\n");
  struct Case {
    const char* name;
    std::function<void()> plant;
  };
  const auto response = [this](const char* text) {
    return [this, text] { writeFile(responsePath(), text); };
  };
  std::vector<Case> cases = {
      {"copy", response(" Assert Result is 1004")},
      {"save and mail", response(" Assert Result is 1010")},
      {"help", response(" Assert Result is 1018")},
      {"remote setting", response(" Assert Result is 1024")},
      {"cancel", response(" Assert Result is 2")},
      {"negative", response(" Assert Result is -1")},
      {"no number", response(" Assert Result is ")},
      {"not a number", response(" Assert Result is abc")},
      {"no leading blank", response("Assert Result is 1")},
      {"link", [&] { fs::create_symlink(elsewhere, responsePath()); }},
      {"pipe", [&] { mkfifo(responsePath().c_str(), 0600); }},
      {"folder", [&] { fs::create_directory(responsePath()); }},
  };
  // Giving a file to another owner needs root, so this case is added only when running as root.
  if (getuid() == 0) {
    cases.push_back({"other owner", [&] {
                       writeFile(responsePath(), " Assert Result is 3");
                       ASSERT_EQ(chown(responsePath().c_str(), 65534, 65534), 0);
                     }});
  }
  // One dialog meets them all, one after the other.
  const int result = assertWith([&](ScriptedWindow& window) {
    for (const Case& c : cases) {
      // Each case plants one entry and then gets one poll. In the pipe case, the tick returning at
      // all shows the pipe was not waited on.
      c.plant();
      window.tick(kPollTimer);
      EXPECT_TRUE(window.m_posted.empty()) << c.name;
      // remove_all clears whatever the case made, whether a file, link, pipe or folder, so the
      // next case starts with no response entry.
      fs::remove_all(responsePath());
    }
  });
  // No answer was accepted, so the wrapper's Ignore Once ends the dialog with 0.
  EXPECT_EQ(result, 0);
}

TEST_F(RemoteAssertTest, OnlyTheConfiguredOwnersAreBelieved) {
  // With ResponseOwners set, only files owned by a listed user count, even the current user's own
  // file.
  setRemoteSetting("ResponseOwners", "nobody");
  assertWith([&](ScriptedWindow& window) {
    writeFile(responsePath(), " Assert Result is 1005");
    window.tick(kPollTimer);
    EXPECT_TRUE(window.m_posted.empty()) << "our own file, but we are not on the list";
  });
  const passwd* me = getpwuid(getuid());
  ASSERT_NE(me, nullptr);
  // The list is separated by semicolons. Adding the current user's name makes the same response
  // count.
  setRemoteSetting("ResponseOwners", ("nobody;" + std::string(me->pw_name)).c_str());
  assertWith([&](ScriptedWindow& window) {
    writeFile(responsePath(), " Assert Result is 1005");
    window.tick(kPollTimer);
    EXPECT_EQ(window.m_posted, std::vector<int32_t>{1005});
  });
}

TEST_F(RemoteAssertTest, TheTextFileIsMadeAnewAndNeverThroughALink) {
  const std::string victim = m_folder + "/victim.txt";
  writeFile(victim, "keep me");
  // A link is planted where the text file goes, pointing at a file that must survive the assert.
  fs::create_symlink(victim, textPath());
  bool regular = false;
  assertWith(
      [&](ScriptedWindow&) { regular = fs::is_regular_file(fs::symlink_status(textPath())); });
  EXPECT_TRUE(regular);
  EXPECT_EQ(testsupport::readText(victim), "keep me");
}

TEST_F(RemoteAssertTest, TheCheckBoxTurnsTheExchangeOnAndIsRemembered) {
  // The exchange starts off, so no text file exists until the check box is clicked.
  CVendrakRegistryKey(false, "RemoteAssert", VENDRAK_LIBRARY_GROUP).WriteBool("Enabled", false);
  assertWith([&](ScriptedWindow& window) {
    EXPECT_FALSE(window.GetCheck(1024));
    EXPECT_FALSE(fs::exists(textPath()));
    // Turning the box on writes the report at once, while the dialog is still up.
    window.click(1024);
    EXPECT_TRUE(fs::exists(textPath()));
  });
  EXPECT_TRUE(
      CVendrakRegistryKey(true, "RemoteAssert", VENDRAK_LIBRARY_GROUP).ReadBool("Enabled", false));
  // The default share, which does not exist here, was written back for editing.
  char folder[1000];
  CVendrakRegistryKey(true, "RemoteAssert", VENDRAK_LIBRARY_GROUP)
      .ReadString("SharedDirectory", folder, sizeof(folder), "");
  EXPECT_EQ(std::string(folder), m_share);
}

TEST_F(RemoteAssertTest, AnsweringAnotherMachineSendsTheChoiceBack) {
  // Another machine's report, named as that machine's text file in the share.
  const std::string theirText = m_share + "/other_asserttext.txt";
  writeFile(theirText, "their report");
  struct Case {
    int32_t click;
    intptr_t result;
  };
  // Each button gives its own return value: Disable All returns itself, Just Close returns 0 and
  // Debug returns 1005.
  for (const Case& c : {Case{VENDRAK_ASSERT_DISABLE_ALL, VENDRAK_ASSERT_DISABLE_ALL},
                        Case{VENDRAK_ASSERT_JUST_CLOSE, 0}, Case{VENDRAK_ASSERT_DEBUG, 1005}}) {
    m_dialogs.m_play = [&](ScriptedWindow& window) {
      EXPECT_EQ(window.GetItemText(1007), "their report");
      // When answering, the enabling check box is disabled and Just Close stays shown.
      EXPECT_TRUE(window.m_disabled[1024]);
      EXPECT_FALSE(window.m_hidden[VENDRAK_ASSERT_JUST_CLOSE]);
      window.click(c.click);
    };
    EXPECT_EQ(Vendrak_RunRemoteAssertDialog("their report", theirText.c_str()), c.result);
  }
  EXPECT_FALSE(Vendrak_AreAssertsDisabled()) << "their Disable All is not ours";
  EXPECT_EQ(m_boxes.count(), 0u);
  EXPECT_FALSE(fs::exists(textPath())) << "answering sends nothing of our own";

  // Their dialog closed: their text file is gone, and ours closes with 0.
  m_dialogs.m_play = [&](ScriptedWindow& window) {
    window.tick(kPollTimer);
    // The first poll, with their file still present, must leave the dialog open.
    EXPECT_FALSE(window.m_ended);
    fs::remove(theirText);
    window.tick(kPollTimer);
  };
  EXPECT_EQ(Vendrak_RunRemoteAssertDialog("their report", theirText.c_str()), 0);
}

// Only results that end the dialog parse. 1025, 0, a number too large for an int, no blank after
// "is" and empty text all give nullopt.
TEST(RemoteAssertResponse, OnlyResultsThatEndTheDialogAreAnswers) {
  for (int result : {1, 3, 1005, 1006, 1011, 1020, 1021, 1022, 1023}) {
    EXPECT_EQ(vendrak::parseRemoteAssertResponse(" Assert Result is " + std::to_string(result)),
              result);
  }
  for (const char* response : {" Assert Result is 1025", " Assert Result is 0",
                               " Assert Result is 99999999999", " Assert Result is+1", ""}) {
    EXPECT_EQ(vendrak::parseRemoteAssertResponse(response), std::nullopt) << response;
  }
  // Only the leading number is read, and text after it does not reject the answer.
  EXPECT_EQ(vendrak::parseRemoteAssertResponse(" Assert Result is 1006 and more"), 1006);
}

}  // namespace
