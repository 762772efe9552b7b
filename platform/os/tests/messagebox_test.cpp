#include "platform/os/messagebox.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/os/sync.h"
#include "testsupport/messagebox_fake.h"

namespace os {
namespace {

using testsupport::ScopedMessageBoxes;

TEST(MessageBox, DefaultAnswerFollowsTheDefaultButton) {
  struct Case {
    uint32_t style;
    int answer;
  };
  const Case cases[] = {
      {kButtonsOk, kAnswerOk},
      {kButtonsOk | kDefaultButton2, kAnswerOk},  // no second button
      {kButtonsOkCancel, kAnswerOk},
      {kButtonsOkCancel | kDefaultButton2, kAnswerCancel},
      {kButtonsYesNo | kIconQuestion, kAnswerYes},
      {kButtonsYesNo | kDefaultButton2, kAnswerNo},
      {kButtonsYesNoCancel | kDefaultButton3, kAnswerCancel},
      {kButtonsAbortRetryIgnore | kDefaultButton3, kAnswerIgnore},
      {kButtonsRetryCancel, kAnswerRetry},
      {0xF, kAnswerOk},  // an unknown button set behaves as OK
  };
  for (const Case& c : cases) EXPECT_EQ(defaultAnswer(c.style), c.answer) << std::hex << c.style;
  // Values callers store and compare.
  EXPECT_EQ(kButtonsYesNo, 4u);
  EXPECT_EQ(kButtonsYesNoCancel, 3u);
  EXPECT_EQ(kAnswerYes, 6);
  EXPECT_EQ(kAnswerNo, 7);
}

TEST(MessageBox, StderrBackEndAnswersTheDefault) {
  ::testing::internal::CaptureStderr();
  int answer = messageBox("Please select a Player before placing units", "",
                          kButtonsYesNo | kDefaultButton2);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, kAnswerNo);
  EXPECT_EQ(err, "Error: Please select a Player before placing units\n");
}

TEST(MessageBox, FakeRecordsAndAnswersFromTheScript) {
  ScopedMessageBoxes boxes;
  boxes.script(kAnswerNo);
  EXPECT_EQ(messageBox("Continue?", "Warning", kButtonsYesNo), kAnswerNo);
  EXPECT_EQ(messageBox("Again?", "Warning", kButtonsYesNo), kAnswerYes);  // script used up
  // Boxes from worker threads reach the same back end.
  std::thread worker([] { messageBox("From a worker", "", kButtonsOk); });
  worker.join();
  std::vector<MessageBoxRequest> shown = boxes.shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].text, "Continue?");
  EXPECT_EQ(shown[0].caption, "Warning");
  EXPECT_EQ(shown[0].style, static_cast<uint32_t>(kButtonsYesNo));
  EXPECT_EQ(shown[2].caption, kDefaultCaption);
}

TEST(MessageBox, ScopedFakeRestoresThePreviousBackEnd) {
  {
    ScopedMessageBoxes outer;
    {
      ScopedMessageBoxes inner;
      messageBox("inner", "c");
      EXPECT_EQ(inner.count(), 1u);
    }
    messageBox("outer", "c");
    EXPECT_EQ(outer.count(), 1u);
  }
  ::testing::internal::CaptureStderr();
  messageBox("back to stderr", "c");
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("back to stderr"), std::string::npos);
}

using MessageBoxDeathTest = ::testing::Test;

TEST_F(MessageBoxDeathTest, FatalErrorOnTheGuiThreadShowsABoxAndExits) {
  EXPECT_EXIT(
      {
        ScopedMessageBoxes boxes;
        fatalError("Polygon has a detail surface", "Lightwave Object Error");
      },
      ::testing::ExitedWithCode(1), "Lightwave Object Error: Polygon has a detail surface");
}

// A fatal error on a worker while the GUI thread is blocked joining it: the box
// cannot appear, so the bounded wait runs out and the process still ends.
class StuckGui : public MessageBoxBackend {
 public:
  int show(const MessageBoxRequest&) override { return kAnswerOk; }
  void showFatalFromWorker(const MessageBoxRequest& request, uint32_t waitMs) override {
    std::fprintf(stderr, "posted: %s, waiting %u ms\n", request.text.c_str(), waitMs);
    Event never(Event::Reset::Manual);
    never.wait(1);  // a real back end would wait up to waitMs for the GUI thread
  }
  bool isGuiThread() const override { return std::this_thread::get_id() == gui; }
  std::thread::id gui = std::this_thread::get_id();
};

TEST_F(MessageBoxDeathTest, FatalErrorOnAWorkerNeverDeadlocksAJoiningGuiThread) {
  EXPECT_EXIT(
      {
        StuckGui backend;
        setMessageBoxBackend(&backend);
        std::thread worker([] { fatalError("worker failed", "Error"); });
        worker.join();  // would hang for ever if the worker waited without bound
      },
      ::testing::ExitedWithCode(1), "posted: worker failed");
}

}  // namespace
}  // namespace os
