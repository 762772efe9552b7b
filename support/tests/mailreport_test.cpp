/*
 * Tests Vendrak_MailReport and vendrak::mailRecipients against a shell script placed first on PATH
 * as xdg-email. The script writes each argument plus a NUL into the file named by
 * FAKE_MAIL_RECORD, then exits with FAKE_MAIL_EXIT. The fixture restores PATH and unsets both
 * variables in its destructor, so each test starts from the real environment. ScopedMessageBoxes
 * captures error boxes instead of showing them. The last test drives a whole assert report through
 * scripted dialogs into the same script.
 */
#include "support/mailreport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/assertreport.h"
#include "support/libraryinit.h"
#include "support/tests/scratchsettings.h"
#include "support/tests/scripteddialogs.h"
#include "testsupport/files.h"
#include "testsupport/messagebox_fake.h"
#include "testsupport/tempfolder.h"

namespace {

// A stand-in for the desktop's mail program, first on PATH: it records its
// arguments, one per NUL-terminated entry, and ends with the code it is given.
class FakeMailProgram : public ScratchSettingsTest {
 protected:
  // PATH is saved in the initializer before the body prepends m_bin, so the destructor can restore
  // it. An unset PATH is saved as empty.
  FakeMailProgram() : m_oldPath(std::getenv("PATH") ? std::getenv("PATH") : "") {
    const std::string program = m_bin.write(
        "xdg-email",
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$FAKE_MAIL_RECORD\"\n"
        "exit ${FAKE_MAIL_EXIT:-0}\n");
    // Without execute permission the lookup on PATH could not run the script.
    chmod(program.c_str(), 0755);
    setenv("PATH", (m_bin.path() + ":" + m_oldPath).c_str(), 1);
    setenv("FAKE_MAIL_RECORD", (m_scratch / "arguments").c_str(), 1);
  }
  ~FakeMailProgram() override {
    setenv("PATH", m_oldPath.c_str(), 1);
    unsetenv("FAKE_MAIL_RECORD");
    unsetenv("FAKE_MAIL_EXIT");
  }

  // Splits the record at each NUL. Every argument ends with one, so no empty trailing entry
  // appears.
  std::vector<std::string> arguments() const {
    const std::string record = testsupport::readText(m_scratch / "arguments");
    std::vector<std::string> split;
    for (size_t at = 0; at < record.size();) {
      const size_t end = record.find('\0', at);
      split.push_back(record.substr(at, end - at));
      at = end + 1;
    }
    return split;
  }

  std::string m_oldPath;
  testsupport::TempFolder m_bin;
  testsupport::ScopedMessageBoxes m_boxes;
};

// The recipient list is trimmed and split at semicolons into separate trailing arguments. Subject
// and body each stay one argument, with quotes and $(...) reaching the program as literal text.
// The Latin-1 byte 0xE9 arrives as the UTF-8 bytes C3 A9.
TEST_F(FakeMailProgram, SubjectBodyAndAddressesAreSeparateArgumentsInUtf8) {
  EXPECT_TRUE(Vendrak_MailReport(" a@example.invalid;b.c+d@example.invalid ",
                                 "Assert triggered in 'selvidra'",
                                 "line one\n\"quoted\" $(not run) caf\xE9\n"));
  const std::vector<std::string> expected{"--utf8",
                                          "--subject",
                                          "Assert triggered in 'selvidra'",
                                          "--body",
                                          "line one\n\"quoted\" $(not run) caf\xC3\xA9\n",
                                          "a@example.invalid",
                                          "b.c+d@example.invalid"};
  EXPECT_EQ(arguments(), expected);
  EXPECT_EQ(m_boxes.count(), 0u);
}

// Each case sets the script's exit code, and may point PATH at an empty folder, then checks the
// result and every box text under the caption Mailing error. Unusable addresses warn but still
// send. A non-zero exit fails, null recipients send silently, and a missing program fails.
TEST_F(FakeMailProgram, FailuresAreReportedAsMailingErrors) {
  struct Case {
    const char* recipients;
    const char* exitCode;
    bool hideProgram;
    std::vector<std::string> texts;
    bool sent;
  };
  const Case cases[] = {
      {"-oops@example.invalid;a b@example.invalid",
       "0",
       false,
       {"Couldn't resolve any of the e-mail addresses."},
       true},
      {"a@example.invalid", "4", false, {"Error sending e-mail."}, false},
      {nullptr, "0", false, {}, true},
      {"a@example.invalid", "0", true, {"Couldn't find simple MAPI session."}, false},
  };
  for (const Case& c : cases) {
    // Declared inside the loop so each case sees only its own boxes.
    testsupport::ScopedMessageBoxes seen;
    setenv("FAKE_MAIL_EXIT", c.exitCode, 1);
    // Only this case hides the program; the fixture's destructor puts PATH back.
    if (c.hideProgram) setenv("PATH", (m_scratch / "nothing-here").c_str(), 1);
    EXPECT_EQ(Vendrak_MailReport(c.recipients, "subject", "body"), c.sent) << c.exitCode;
    std::vector<std::string> texts;
    for (const os::MessageBoxRequest& box : seen.shown()) {
      texts.push_back(box.text);
      EXPECT_EQ(box.caption, "Mailing error");
    }
    EXPECT_EQ(texts, c.texts);
  }
}

// An empty entry ends the list, and an entry carrying ? or a leading dash is dropped. A
// comma-joined pair is one entry and yields nothing. Entries lacking an @, or with nothing before
// or after it, or with two, are rejected. An apostrophe is allowed, and only the first 30 of 31
// entries are read.
TEST(MailRecipients, OnlyPlainAddressesAreTakenFromTheFirstThirtyEntries) {
  struct Case {
    std::string list;
    std::vector<std::string> addresses;
  };
  std::string many;
  // 31 entries, each ending in a semicolon, against the 30 expected.
  for (int i = 0; i < 31; ++i) many += "u" + std::to_string(i) + "@example.invalid;";
  std::vector<std::string> thirty;
  for (int i = 0; i < 30; ++i) thirty.push_back("u" + std::to_string(i) + "@example.invalid");
  const Case cases[] = {
      {"a@example.invalid;;b@example.invalid", {"a@example.invalid"}},
      {"a@example.invalid?body=x;b@example.invalid", {"b@example.invalid"}},
      {"a@example.invalid,b@example.invalid", {}},
      {"--body@example.invalid", {}},
      {"no-at-sign;@example.invalid;a@;a@b@c", {}},
      {"O'Brien@example.invalid", {"O'Brien@example.invalid"}},
      {many, thirty},
  };
  for (const Case& c : cases) EXPECT_EQ(vendrak::mailRecipients(c.list), c.addresses) << c.list;
}

// An assert raised with ASSERT_IN_PLACE opens the scripted dialog, which fills item 1008, clicks
// 1010 and then ignores once. The six mail arguments are the flag, subject option and subject,
// body option and body, and the product's single recipient.
TEST_F(FakeMailProgram, SaveAndMailSendsTheAssertToTheProductsRecipients) {
  setenv("VENDRAK_ASSERT_SHARE", (m_folder + "/no-share").c_str(), 1);
  Vendrak_SetProductInfo(nullptr, "selvidra", "maintainers@example.invalid");
  Vendrak_SetAssertMethod(ASSERT_IN_PLACE);
  ScopedScriptedDialogs dialogs;
  dialogs.m_play = [](ScriptedWindow& window) {
    window.SetItemText(1008, "after the second click");
    window.click(1010);
    window.click(VENDRAK_ASSERT_IGNORE_ONCE);
  };
  Vendrak_DbgReport(VENDRAK_REPORT_ASSERT, "mail.cpp", 3, nullptr, "%s", "mailed");
  const std::vector<std::string> sent = arguments();
  ASSERT_EQ(sent.size(), 6u);
  EXPECT_EQ(sent[2], "Assert triggered in 'selvidra'");
  // rfind from position 0 matches only at the start, so this checks that the body begins with the
  // header.
  EXPECT_EQ(sent[4].rfind("\tAssert text:\n\nProgram: ", 0), 0u);
  EXPECT_NE(sent[4].find("Line: 3\n\nExpression: mailed\n"), std::string::npos);
  EXPECT_NE(sent[4].find("\n\tDescription of when assert occurs:\n\nafter the second click\n"),
            std::string::npos);
  EXPECT_EQ(sent[5], "maintainers@example.invalid");
  unsetenv("VENDRAK_ASSERT_SHARE");
}

}  // namespace
