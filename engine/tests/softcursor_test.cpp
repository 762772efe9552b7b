/*
 * Tests the software mouse cursor against a fake display back-end: its lock attaches a Surface to
 * the global displayPixels, and its present only counts calls. Each test compares the display, or
 * a separate screen Surface, with the background plus at most one cursor drawn by
 * expectedWithCursor through GafFrame::Draw. That comparison shows whether the area under the
 * previous cursor was restored before each new draw. Further cases cover clipping at every edge,
 * the enable flag and back-end checks, the frame size limit, hide/show nesting, the mouse thread,
 * and CursorLock's tag rules.
 */
#include "engine/softcursor.h"
#include "engine/gafframe.h"
#include "engine/surface.h"
#include "testsupport/scratchapp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>
#include <vector>

namespace {

// The fake display and the expected images share this size, with pitch equal to width.
constexpr int32_t kWidth = 48;
constexpr int32_t kHeight = 32;

// A raw cursor frame whose pixels are all drawn except a transparent corner.
struct TestFrame {
  // frame.data points into this vector, so the frame is valid only while its TestFrame lives, and
  // a copy would still point at the original's pixels.
  std::vector<uint8_t> pixels;
  GafFrame frame;

  TestFrame(uint16_t width, uint16_t height, int16_t originX, int16_t originY, uint8_t colour)
      : pixels(size_t(width) * height, colour) {
    pixels[0] = 0;  // transparent: the background must show through
    frame.width = width;
    frame.height = height;
    frame.originX = originX;
    frame.originY = originY;
    frame.data = pixels.data();
    frame.dataSize = pixels.size();
  }
};

// A display back-end over a plain buffer; presents are counted.
std::vector<uint8_t> displayPixels;
// Atomic because the mouse thread presents while the test thread polls the count.
std::atomic<int> presents{0};

// Reattaches the header to displayPixels on every lock and reports success with 1.
int32_t lockTestDisplay(Surface& header) {
  Surface::Attach(header, kWidth, kHeight, kWidth, displayPixels.data());
  return 1;
}
int32_t unlockTestDisplay(Surface&) {
  return 1;
}
int32_t presentTestDisplay(Surface&, const SurfaceRect*, const SurfaceRect*) {
  presents.fetch_add(1);
  return 1;
}

// Values 1 to 250 vary with x and y, so a pixel restored from the wrong place shows up as a
// difference.
std::vector<uint8_t> background() {
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      pixels[size_t(y) * kWidth + x] = uint8_t(1 + (x * 7 + y * 13) % 250);
  return pixels;
}

// The background with the frame drawn once with its hot spot at (x, y).
std::vector<uint8_t> expectedWithCursor(const GafFrame& frame, int32_t x, int32_t y) {
  std::vector<uint8_t> pixels = background();
  Surface surface;
  Surface::Attach(surface, kWidth, kHeight, kWidth, pixels.data());
  // Uses 64 bits so hot-spot offsets at INT32_MIN or INT32_MAX cannot overflow. It draws only when
  // part of the frame overlaps: with x = -3 and originX 2, left is -5, which is above -6 for a
  // 6-wide frame, so column 0 shows the frame's last column.
  const int64_t left = int64_t(x) - frame.originX;
  const int64_t top = int64_t(y) - frame.originY;
  if (left > -int64_t(frame.width) && left < kWidth && top > -int64_t(frame.height) &&
      top < kHeight)
    GafFrame::Draw(surface, frame, x, y, 0);
  return pixels;
}

class SoftCursor : public ::testing::Test {
 protected:
  testsupport::StartedGameApp m_started;
  GameApp::DisplayBackend m_backend;

  void SetUp() override {
    displayPixels = background();
    m_backend.lock = lockTestDisplay;
    m_backend.unlock = unlockTestDisplay;
    m_backend.present = presentTestDisplay;
    GameApp::SetDisplayBackend(&m_backend);
    GameApp::SetCursorEnabled(1);
  }
  // Stops the mouse thread before removing the back-end, so no thread is left presenting through
  // m_backend.
  void TearDown() override {
    GameApp::StopMouseThread();
    GameApp::SetDisplayBackend(nullptr);
  }
};

}  // namespace

// After every step the display must equal the background plus the cursor at that step only. So
// each DrawCursor must first restore what the previous one covered, even when the frame changes
// size and hot spot between steps, and places wholly off-screen leave only the background.
TEST_F(SoftCursor, DisplayShowsBackgroundPlusCursorAtItsLastPlaceOnly) {
  TestFrame arrow(6, 5, 2, 1, 200);
  TestFrame wide(9, 3, 0, 2, 150);  // a second animation frame of another size and hot spot
  struct Step {
    const GafFrame* frame;
    int32_t x;
    int32_t y;
  };
  const Step steps[] = {
      {&arrow.frame, 10, 10},
      {&arrow.frame, 12, 11},
      {&arrow.frame, 0, 0},
      {&arrow.frame, -3, -2},
      {&arrow.frame, kWidth - 1, 5},
      {&arrow.frame, kWidth + 2, kHeight},
      {&wide.frame, 20, kHeight - 1},
      {&wide.frame, 21, kHeight - 2},
      {&arrow.frame, 22, 16},
      {&arrow.frame, INT32_MAX, INT32_MAX},
      {&wide.frame, INT32_MIN, INT32_MIN},
      {&wide.frame, 5, 5},
      {&arrow.frame, 8, 5},
  };
  for (const Step& step : steps) {
    GameApp::SetCursorImage(step.frame);
    GameApp::SetCursorPos(step.x, step.y);
    GameApp::DrawCursor();
    ASSERT_EQ(displayPixels, expectedWithCursor(*step.frame, step.x, step.y))
        << "cursor at " << step.x << ", " << step.y;
  }
  GameApp::RestoreCursorArea();
  EXPECT_EQ(displayPixels, background());
}

// PlaceCursor is followed by an explicit restore at each place, which must return exactly the
// background, including at the 32-bit extremes.
TEST_F(SoftCursor, PlaceCursorClipsAtEveryEdge) {
  TestFrame arrow(7, 6, 3, 3, 200);
  const int32_t places[][2] = {{-1, 10},          {kWidth - 2, 10}, {20, -2},
                               {20, kHeight - 1}, {-2, -2},         {kWidth + 1, kHeight + 1},
                               {INT32_MIN, 3},    {4, INT32_MAX}};
  GameApp::SetCursorImage(&arrow.frame);
  for (const auto& place : places) {
    GameApp::SetCursorPos(place[0], place[1]);
    GameApp::PlaceCursor();
    ASSERT_EQ(displayPixels, expectedWithCursor(arrow.frame, place[0], place[1]));
    GameApp::RestoreCursorArea();
    ASSERT_EQ(displayPixels, background());
  }
}

// After RestoreCursorArea the saved pixels are spent. The game's writes to row 12 under the old
// place must survive the next DrawCursor and restore, so no stale saved pixels may be pasted back.
TEST_F(SoftCursor, MoveAfterRestoreKeepsWhatWasDrawnMeanwhile) {
  TestFrame arrow(6, 5, 0, 0, 200);
  GameApp::SetCursorImage(&arrow.frame);
  GameApp::SetCursorPos(10, 10);
  GameApp::DrawCursor();
  GameApp::RestoreCursorArea();
  for (int32_t x = 8; x < 20; ++x)
    displayPixels[size_t(12) * kWidth + x] = 77;  // the game redraws under the old place
  std::vector<uint8_t> expected = displayPixels;
  GameApp::SetCursorPos(30, 20);
  GameApp::DrawCursor();
  GameApp::RestoreCursorArea();
  EXPECT_EQ(displayPixels, expected);
}

// Each half tests one condition with the other one favourable: first the cursor disabled with a
// back-end present, then the cursor enabled with no back-end.
TEST_F(SoftCursor, DisabledCursorOrMissingBackEndDrawsNothing) {
  TestFrame arrow(6, 5, 0, 0, 200);
  GameApp::SetCursorImage(&arrow.frame);
  GameApp::SetCursorPos(10, 10);
  GameApp::SetCursorEnabled(0);
  GameApp::DrawCursor();
  EXPECT_EQ(displayPixels, background());
  GameApp::SetCursorEnabled(1);
  GameApp::SetDisplayBackend(nullptr);
  GameApp::PlaceCursor();
  EXPECT_EQ(displayPixels, background());
}

// A 40 x 40 frame is accepted but a 41 x 40 one is refused, and after the refusal GetCursorImage
// returns null.
TEST_F(SoftCursor, FrameLargerThanTheSaveUnderIsRefused) {
  TestFrame big(41, 40, 0, 0, 200);
  TestFrame fits(40, 40, 0, 0, 200);
  GameApp::SetCursorImage(&big.frame);
  EXPECT_EQ(GameApp::GetCursorImage(), nullptr);
  GameApp::SetCursorImage(&fits.frame);
  EXPECT_EQ(GameApp::GetCursorImage(), &fits.frame);
}

// Within each pass, Show takes the hide count from 1 to 0 and draws on the screen Surface at the
// mouse state's position. The two Hides raise it to 2 but restore only once, and one Show leaves
// it at 1, still hidden. After the loop the count is 1, and the extra Shows followed by two Hides
// must end on the plain background.
TEST_F(SoftCursor, ScreenCursorHideAndShowKeepTheInvariant) {
  std::vector<uint8_t> screenPixels = background();
  Surface screen;
  Surface::Attach(screen, kWidth, kHeight, kWidth, screenPixels.data());
  GameApp::SetScreenSurface(&screen);
  TestFrame arrow(6, 5, 2, 2, 200);
  GameApp::SetCursorImage(&arrow.frame);

  const int32_t places[][2] = {
      {10, 10}, {0, 0}, {kWidth - 1, kHeight - 1}, {-4, 20}, {INT32_MAX, 0}};
  for (const auto& place : places) {
    InputEvent mouse;
    mouse.x = place[0];
    mouse.y = place[1];
    GameApp::SetMouseState(mouse);
    GameApp::ShowCursor();  // the hide count starts at 1
    ASSERT_EQ(screenPixels, expectedWithCursor(arrow.frame, place[0], place[1]));
    GameApp::HideCursor();
    GameApp::HideCursor();  // nested: only the first restores
    ASSERT_EQ(screenPixels, background());
    GameApp::ShowCursor();
    ASSERT_EQ(screenPixels, background());  // still hidden once
  }
  GameApp::ShowCursor();
  GameApp::ShowCursor();  // one show too many: the cursor stays, nothing else
  GameApp::HideCursor();
  GameApp::HideCursor();
  EXPECT_EQ(screenPixels, background());
}

// While the mouse thread runs, the main thread's ShowCursor leaves the screen Surface untouched.
// The test waits for three presents from the thread before stopping it. After the stop, the
// display keeps the cursor the thread drew, a second StopMouseThread with no thread running still
// returns 1, and ShowCursor and HideCursor act on the screen Surface again.
TEST_F(SoftCursor, MouseThreadDrawsAndStopsCleanly) {
  std::vector<uint8_t> screenPixels = background();
  Surface screen;
  Surface::Attach(screen, kWidth, kHeight, kWidth, screenPixels.data());
  GameApp::SetScreenSurface(&screen);
  TestFrame arrow(6, 5, 1, 1, 200);
  GameApp::SetCursorImage(&arrow.frame);
  GameApp::SetCursorPos(15, 9);
  ASSERT_EQ(GameApp::StartMouseThread(), 1);

  // While the thread owns the cursor the main thread's screen calls stand aside.
  GameApp::ShowCursor();
  EXPECT_EQ(screenPixels, background());
  const int before = presents.load();
  while (presents.load() < before + 3) std::this_thread::yield();
  ASSERT_EQ(GameApp::StopMouseThread(), 1);
  EXPECT_EQ(GameApp::StopMouseThread(), 1);  // none runs
  EXPECT_EQ(displayPixels, expectedWithCursor(arrow.frame, 15, 9));

  InputEvent mouse;
  mouse.x = 15;
  mouse.y = 9;
  GameApp::SetMouseState(mouse);
  GameApp::ShowCursor();
  EXPECT_EQ(screenPixels, expectedWithCursor(arrow.frame, 15, 9));
  GameApp::HideCursor();
  EXPECT_EQ(screenPixels, background());
}

TEST_F(SoftCursor, InitInputStartsTheThreadAndShutdownStopsIt) {
  TestFrame arrow(4, 4, 0, 0, 200);
  // InitInput with 1 as its second argument starts the mouse thread, which the rising present
  // count then shows.
  GameApp::InitInput(GameApp::kEditorEventCapacity, 1);
  GameApp::SetCursorEnabled(1);
  GameApp::SetCursorImage(&arrow.frame);
  GameApp::SetCursorPos(3, 3);
  const int before = presents.load();
  while (presents.load() < before + 2) std::this_thread::yield();
  GameApp::ShutdownInput();
  // Stopped: a new thread can start, which it could not while one was attached.
  EXPECT_EQ(GameApp::StartMouseThread(), 1);
  EXPECT_EQ(GameApp::StopMouseThread(), 1);
}

// A second lock with the same tag on the same thread does not block. A lock with another tag,
// taken on another thread, waits until the outer lock's scope ends.
TEST(CursorLock, SameTagNestsAndOtherTagWaits) {
  std::atomic<bool> mouseHeld{false};
  std::thread mouse;
  {
    CursorLock outer(CursorLock::kTagMain);
    {
      CursorLock nested(CursorLock::kTagMain);  // does not wait for itself
    }
    mouse = std::thread([&] {
      CursorLock lock(CursorLock::kTagMouse);
      mouseHeld.store(true);
    });
    // The 30 ms sleep only gives the other thread time to try; a false flag shows it did not get
    // the lock within that time.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(mouseHeld.load());
  }
  // Joined after the outer lock's scope has closed, which lets the thread take its lock and
  // finish.
  mouse.join();
  EXPECT_TRUE(mouseHeld.load());
}
