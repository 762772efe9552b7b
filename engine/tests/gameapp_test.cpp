/*
 * Tests GameApp's global record and the services built on it. Each test starts the record through
 * testsupport's StartedGameApp and, where time matters, moves testsupport::theFakeNowMs to stand
 * for the real-time clock. The tests cover default sizes and capacities, the transparent index,
 * message boxes captured by ScopedMessageBoxes, fatal exits, scaled game time, timer slots and
 * their firing, the frame counter, rectangle and point tests, line lookup in a block of text, and
 * starting threads.
 */
#include "engine/gameapp.h"
#include "testsupport/messagebox_fake.h"
#include "testsupport/scratchapp.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <atomic>
#include <cstring>
#include <thread>

using testsupport::StartedGameApp;
using testsupport::theFakeNowMs;

TEST(GameApp, DefaultsAndInitFillTheRecord) {
  StartedGameApp started;
  const GameApp& app = started.app;
  // Get returns the record that StartedGameApp started.
  EXPECT_EQ(GameApp::Get(), &app);
  EXPECT_EQ(GameApp::GetScreenWidth(), 640);
  EXPECT_EQ(GameApp::GetScreenHeight(), 480);
  // Clip edges are inclusive: right 639 and bottom 479 are the last column and row of 640 x 480.
  EXPECT_EQ(app.clip.right, 639);
  EXPECT_EQ(app.clip.bottom, 479);
  EXPECT_FLOAT_EQ(app.brightness, 1.0f);
  EXPECT_STREQ(app.title, "Test Title");
  // Capacities of the key and event rings, whose one-free-slot behaviour the input tests check.
  EXPECT_EQ(app.keyCapacity, 30);
  EXPECT_EQ(app.eventCapacity, 20);
  EXPECT_NE(app.fileSystem, nullptr);
  EXPECT_EQ(app.alphaTable, nullptr);
}

TEST(GameApp, TransparentIndexIsKeptInTheRecord) {
  // With no record started, the set has nowhere to go and the get reports 0.
  GameApp::SetTransparentIndex(5);  // no record yet: nothing to keep it in
  EXPECT_EQ(GameApp::GetTransparentIndex(), 0);
  StartedGameApp started;
  GameApp::SetTransparentIndex(5);
  EXPECT_EQ(GameApp::GetTransparentIndex(), 5);
  // The value is stored in the record itself, not in a separate global.
  EXPECT_EQ(started.app.transparentIndex, 5);
}

TEST(GameApp, MessagesUseTheTitleAsCaption) {
  StartedGameApp started;
  testsupport::ScopedMessageBoxes boxes;
  // A null message shows no box at all.
  GameApp::ShowMessage(nullptr, true);
  EXPECT_EQ(boxes.count(), 0u);
  GameApp::ShowMessage("careful", false);
  GameApp::ShowMessage("broken", true);
  GameApp::ShowErrorBox("plain");
  const auto shown = boxes.shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].caption, "Test Title");
  // A non-fatal message uses the plain OK-button style.
  EXPECT_EQ(shown[0].style, uint32_t(os::kButtonsOk));
  // A fatal message adds the stop icon and is system modal.
  EXPECT_EQ(shown[1].style & os::kIconMask, uint32_t(os::kIconStop));
  EXPECT_TRUE(shown[1].style & os::kSystemModal);
  // ShowErrorBox uses the caption "Error" rather than the title.
  EXPECT_EQ(shown[2].caption, "Error");
  GameApp::QuitWithMessage("bye");
  EXPECT_TRUE(GameApp::IsQuitRequested());
}

TEST(GameAppDeathTest, FatalErrorEndsWithExitCodeOneFromAnyThread) {
  // EXPECT_EXIT runs the block in a child process and matches exit code 1 and the message on its
  // error output.
  EXPECT_EXIT(
      {
        StartedGameApp started;
        GameApp::FatalError("the data is damaged");
      },
      testing::ExitedWithCode(1), "the data is damaged");
  // FatalError called from another thread still ends the whole process with code 1.
  EXPECT_EXIT(
      {
        StartedGameApp started;
        std::thread worker([] { GameApp::FatalError("from a worker"); });
        worker.join();
      },
      testing::ExitedWithCode(1), "from a worker");
}

TEST(GameApp, GameTimeScalesWithoutJumpingBackAfterSeventyOneMinutes) {
  StartedGameApp started;
  // At speed 1000 game time equals real milliseconds; at 500 it is half.
  GameApp::SetClockSpeed(1000);
  theFakeNowMs = 12345;
  EXPECT_EQ(GameApp::GetGameTime(), 12345u);
  // 4,300,000 ms times 1000 passes 2^32; the game time carries on.
  theFakeNowMs = 4'300'000;
  EXPECT_EQ(GameApp::GetGameTime(), 4'300'000u);
  GameApp::SetClockSpeed(500);
  // 4,300,000 ms at speed 500 gives 4,300,000 * 500 / 1000 = 2,150,000.
  EXPECT_EQ(GameApp::GetGameTime(), 2'150'000u);
  GameApp::SetClockSpeed(0);
  // Speed 0 stops game time at 0.
  EXPECT_EQ(GameApp::GetGameTime(), 0u);
}

namespace {

// Call count for each slot, indexed by the slot value that the timer passes to countCall.
int theCalls[GameApp::kTimerSlots];
void countCall(int32_t slot) {
  ++theCalls[slot];
}

}  // namespace

TEST(GameApp, TimerSlotsFillAndFree) {
  StartedGameApp started;
  GameApp::SetClockSpeed(1000);
  for (int32_t i = 0; i < GameApp::kTimerSlots; ++i)
    EXPECT_EQ(GameApp::AddTimer(100, i, countCall), i);
  EXPECT_EQ(GameApp::AddTimer(100, 0, countCall), -1);
  // Removing -1 or 10 reports 0, removing the occupied slot 3 reports 1, and the freed slot 3 is
  // handed out again.
  EXPECT_EQ(GameApp::RemoveTimer(-1), 0);
  EXPECT_EQ(GameApp::RemoveTimer(10), 0);
  EXPECT_EQ(GameApp::RemoveTimer(3), 1);
  EXPECT_EQ(GameApp::AddTimer(100, 3, countCall), 3);
  // ClearTimers frees every slot, so slot 0 has nothing left to remove.
  GameApp::ClearTimers();
  EXPECT_EQ(GameApp::RemoveTimer(0), 0);  // nothing added since the clear
}

TEST(GameApp, TimerDropsTheOvershoot) {
  StartedGameApp started;
  GameApp::SetClockSpeed(1000);
  std::fill(std::begin(theCalls), std::end(theCalls), 0);
  ASSERT_EQ(GameApp::AddTimer(100, 0, countCall), 0);
  theFakeNowMs = 250;
  // At 250 ms two and a half periods have passed, but the callback runs once and the next period
  // counts from 250, so the extra 150 ms is dropped.
  GameApp::TickTimers();
  EXPECT_EQ(theCalls[0], 1);
  theFakeNowMs = 349;  // 99 of the fresh 100 ms
  GameApp::TickTimers();
  EXPECT_EQ(theCalls[0], 1);
  // 250 + 100 = 350 ms is the first moment the timer is due again.
  theFakeNowMs = 350;
  GameApp::TickTimers();
  EXPECT_EQ(theCalls[0], 2);
}

TEST(GameApp, FrameCounterPublishesOncePerSecondAndSurvivesPauses) {
  StartedGameApp started;
  for (int i = 1; i <= 101; ++i) {
    // 101 frames 10 ms apart, ending at 1010 ms of fake time.
    theFakeNowMs = i * 10;
    GameApp::CountFrame(started.app);
  }
  // Once a second has built up, the count is published and the running count starts again at 0.
  EXPECT_EQ(started.app.framesPerSecond, 101);
  EXPECT_EQ(started.app.framesCounted, 0);
  started.app.framesPerSecond = 0;
  // After a 5000 ms pause, the next frame adds only 1000 ms to the accumulated time and publishes
  // no count.
  theFakeNowMs += 5000;
  GameApp::CountFrame(started.app);
  EXPECT_EQ(started.app.frameTimeAccumulated, 1000u);
  EXPECT_EQ(started.app.framesPerSecond, 0);
}

TEST(GameApp, RectangleTests) {
  // Edges are inclusive: touching shares column 10 with a and overlaps it, while apart starts at
  // column 11 and does not.
  const SurfaceRect a{0, 0, 10, 10};
  const SurfaceRect touching{10, 5, 20, 6};
  const SurfaceRect apart{11, 0, 20, 10};
  EXPECT_TRUE(GameApp::RectsOverlap(a, touching));
  EXPECT_FALSE(GameApp::RectsOverlap(a, apart));
  EXPECT_TRUE(GameApp::PointInRect(a, 10, 10));
  EXPECT_FALSE(GameApp::PointInRect(a, 11, 10));
  // {2,2,11,10} reaches column 11, past a's right edge at 10, so it is not inside a.
  EXPECT_TRUE(GameApp::RectInRect({2, 2, 10, 10}, a));
  EXPECT_FALSE(GameApp::RectInRect({2, 2, 11, 10}, a));
}

TEST(GameApp, NthStringEndsAtNulOrLineFeed) {
  // The literal holds an embedded NUL, and GetNthString ends a line at either '\n' or NUL, so
  // index 3 is "fourth".
  const char text[] = "first\nsecond\nthird\0fourth";
  // The result points into the caller's text rather than at a copy.
  EXPECT_EQ(GameApp::GetNthString(text, 0), text);
  EXPECT_EQ(std::strncmp(GameApp::GetNthString(text, 2), "third", 5), 0);
  EXPECT_STREQ(GameApp::GetNthString(text, 3), "fourth");
}

TEST(GameApp, StartThreadRunsTheProcedureWithItsArgument) {
  std::atomic<int> value{0};
  // The procedure receives the given argument pointer and stores 7; the loop waits until the other
  // thread has stored it.
  ASSERT_TRUE(GameApp::StartThread(
      [](void* argument) { static_cast<std::atomic<int>*>(argument)->store(7); }, 16 * 1024,
      &value));
  while (value.load() != 7) std::this_thread::yield();
  // The thread runs on a stack of the size asked for, not the system's default.
  std::atomic<size_t> stackSize{0};
  // The second thread reads its own stack size with glibc's pthread_getattr_np. The size starts at
  // 1 so that a failed query still ends the wait loop and then fails the comparison.
  ASSERT_TRUE(GameApp::StartThread(
      [](void* argument) {
        pthread_attr_t attributes;
        size_t size = 1;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
          pthread_attr_getstacksize(&attributes, &size);
          pthread_attr_destroy(&attributes);
        }
        static_cast<std::atomic<size_t>*>(argument)->store(size);
      },
      1 << 20, &stackSize));
  while (stackSize.load() == 0) std::this_thread::yield();
  EXPECT_EQ(stackSize.load(), size_t(1) << 20);
  char name[256];
  // GetUserName reports 1 and fills in a non-empty name.
  EXPECT_EQ(GameApp::GetUserName(name, sizeof name), 1);
  EXPECT_GT(std::strlen(name), 0u);
}
