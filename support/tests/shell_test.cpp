/*
 * Tests Vendrak_ShellOpen and Vendrak_ShowHelpPage against shell scripts placed first on PATH. One
 * script is a fake xdg-open and the other a fake registered program; each appends "script
 * path|argument" lines to a log and exits with a chosen code. The tests check that a document
 * passes as one argument, that a failing opener falls back to the program registered for the
 * file's class, that having nothing to start shows a message box, and how the help page URL is
 * built and stored.
 */
#include "support/shell.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/os/registry.h"
#include "support/registrykey.h"
#include "support/tests/scratchsettings.h"
#include "testsupport/files.h"
#include "testsupport/messagebox_fake.h"

namespace {

// A stand-in desktop opener (and a stand-in registered program) that log their
// arguments one per line, so the tests see exactly what was started.
class ShellTest : public ScratchSettingsTest {
 protected:
  void SetUp() override {
    // The opener reads its exit code from FAKE_OPEN_EXIT at run time, 0 by default, so a test
    // makes it fail by setting that variable.
    writeScript(m_folder + "/xdg-open", "${FAKE_OPEN_EXIT:-0}");
    writeScript(m_folder + "/registered program", "0");
    // Prepending the scratch folder makes these scripts found before any real program of the same
    // name.
    setenv("PATH", (m_folder + ":" + getenv("PATH")).c_str(), 1);
    setenv("FAKE_OPEN_LOG", (m_folder + "/log").c_str(), 1);
    unsetenv("FAKE_OPEN_EXIT");
    unsetenv("VENDRAK_DOCUMENTATION_SERVER");
  }

  void writeScript(const std::string& path, const std::string& exitCode) {
    // Each argument gets its own line prefixed by $0, so the log shows which script ran and the
    // exact argument it received.
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s|%s\\n' \"$0\" \"$a\" >> "
                           "\"$FAKE_OPEN_LOG\"; done\n"
                        << "exit " << exitCode << "\n";
    // Mode 0755 makes the script executable.
    chmod(path.c_str(), 0755);
  }
  // The log, once something has been written (a started program runs on its own).
  std::string log(bool wait = false) {
    // With wait set, this polls up to 500 times at 10 ms, about five seconds, for the log to
    // appear.
    for (int i = 0; wait && i < 500 && access((m_folder + "/log").c_str(), F_OK) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return testsupport::readText(m_folder + "/log");
  }
  void registerClass(const char* extension, const std::string& command) {
    // Maps the extension to a class, then gives the class an open command in which %1 marks the
    // document.
    os::RegistryKey::create(std::string("Software\\Classes\\") + extension)
        ->setString("", "Vendrak.Doc");
    os::RegistryKey::create("Software\\Classes\\Vendrak.Doc\\shell\\open\\command")
        ->setString("", command);
  }
};

TEST_F(ShellTest, DocumentIsOneArgumentWhateverItContains) {
  // Shell metacharacters in the name must reach the opener unchanged as one argument.
  const std::string document = "my map; $(touch x) `y` 'z'.zmp";
  // A result above 31 counts as success, and 31 or below as failure.
  EXPECT_GT(Vendrak_ShellOpen(document.c_str(), nullptr), 31);
  EXPECT_EQ(log(), m_folder + "/xdg-open|" + document + "\n");
}

TEST_F(ShellTest, FallsBackToTheRegisteredProgramOfTheClass) {
  setenv("FAKE_OPEN_EXIT", "3", 1);
  registerClass(".vdoc", "\"" + m_folder + "/registered program\" \"%1\"");
  testsupport::ScopedMessageBoxes boxes;
  EXPECT_GT(Vendrak_ShellOpen("notes.vdoc", nullptr), 31);
  EXPECT_EQ(boxes.count(), 0u);
  const std::string expected =
      m_folder + "/xdg-open|notes.vdoc\n" + m_folder + "/registered program|notes.vdoc\n";
  // The registered program runs on its own, so the log is polled until both lines arrive.
  for (int i = 0; i < 500 && log() != expected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(log(), expected);
}

TEST_F(ShellTest, NothingToStartIsReportedInABox) {
  setenv("FAKE_OPEN_EXIT", "4", 1);
  testsupport::ScopedMessageBoxes boxes;
  EXPECT_LE(Vendrak_ShellOpen("notes.unknown", nullptr), 31);
  ASSERT_EQ(boxes.count(), 1u);
  // The box names the document and the failing result, 31.
  EXPECT_EQ(boxes.shown()[0].text, "Cannot start notes.unknown. ShellExecute result is 31");
  EXPECT_EQ(boxes.shown()[0].caption, "Vendrak");
}

TEST_F(ShellTest, HelpPageCreatesItsMissingSettingAndUsesAStoredOne) {
  setenv("VENDRAK_DOCUMENTATION_SERVER", "http://docs.test", 1);
  Vendrak_ShowHelpPage("library/extras/assertdialog.html");
  // The URL is the server from VENDRAK_DOCUMENTATION_SERVER, then /programming/, then the page.
  EXPECT_EQ(log(true),
            m_folder + "/xdg-open|http://docs.test/programming/library/extras/assertdialog.html\n");
  char stored[200];
  CVendrakRegistryKey web(true, "Web", VENDRAK_LIBRARY_GROUP);
  EXPECT_TRUE(web.ReadString("DocumentationURL", stored, sizeof stored, ""));
  // The missing setting was created from the server.
  EXPECT_STREQ(stored, "http://docs.test/programming/");
  // The read key is closed before the same key is opened for writing.
  web.Close();

  CVendrakRegistryKey(false, "Web", VENDRAK_LIBRARY_GROUP)
      .WriteString("DocumentationURL", "file:///doc/");
  unlink((m_folder + "/log").c_str());
  // A stored setting is used as the base in place of the server.
  Vendrak_ShowHelpPage("index.html");
  EXPECT_EQ(log(true), m_folder + "/xdg-open|file:///doc/index.html\n");
}

}  // namespace
