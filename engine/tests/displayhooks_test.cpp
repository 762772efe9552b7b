/*
 * Checks GameApp's display hooks through a back-end that only records what reaches it. SetUp
 * clears the shared Calls record and installs the back-end. Each test then drives locking,
 * unlocking, presenting, the palette or the screen surface, and reads from Calls which hook ran,
 * for which header and in what order. TearDown pops any lock entries still stacked and removes the
 * back-end, so no state passes from one test to the next.
 */
#include "engine/surface.h"
#include "testsupport/scratchapp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A back-end that records what reached it.
struct Calls {
  std::vector<std::pair<Surface*, char>> order;  // 'u' unlock, 'p' present
  // When set, the unlock and present hooks pop the lock stack from inside their own call.
  bool popOwnEntry = false;
  // 256 palette entries of four bytes each, as the palette hook last received them.
  uint8_t scaled[1024] = {};
  int palettes = 0;
};
// One global record, because the hooks are plain function pointers with nothing to carry it; SetUp
// resets it before each test.
Calls calls;

// A lock hook that reports failure with 0 and writes nothing to the header.
int32_t lockNone(Surface&) {
  return 0;
}
int32_t recordUnlock(Surface& header) {
  calls.order.emplace_back(&header, 'u');
  if (calls.popOwnEntry) GameApp::PopDisplayLock();
  return 1;
}
int32_t recordPresent(Surface& header, const SurfaceRect*, const SurfaceRect*) {
  calls.order.emplace_back(&header, 'p');
  if (calls.popOwnEntry) GameApp::PopDisplayLock();
  return 1;
}
void recordPalette(const uint8_t* scaled) {
  std::memcpy(calls.scaled, scaled, sizeof(calls.scaled));
  ++calls.palettes;
}

class DisplayHooks : public ::testing::Test {
 protected:
  testsupport::StartedGameApp m_started;
  // Aggregate initialisation fills the hooks in declaration order: lock, unlock, present, palette.
  GameApp::DisplayBackend m_backend{lockNone, recordUnlock, recordPresent, recordPalette};

  void SetUp() override {
    calls = Calls();
    GameApp::SetDisplayBackend(&m_backend);
  }
  void TearDown() override {
    while (GameApp::GetDisplayLockCount() > 0) GameApp::PopDisplayLock();
    GameApp::SetDisplayBackend(nullptr);
  }
};

}  // namespace

// With no back-end, locking reports 0 and leaves the header's fields as they were, while unlock
// and present still report 1.
TEST_F(DisplayHooks, WithoutBackEndLockFailsAndTheOthersSucceed) {
  GameApp::SetDisplayBackend(nullptr);
  Surface header;
  header.width = 77;
  EXPECT_EQ(GameApp::LockDisplay(header), 0);
  EXPECT_EQ(header.width, 77);
  EXPECT_EQ(GameApp::UnlockDisplay(header), 1);
  EXPECT_EQ(GameApp::PresentDisplay(header, nullptr, nullptr), 1);
}

// The stack holds ten entries, so the eleventh push is dropped and headers[10] never reaches a
// hook. The second argument picks the hook used on unwinding: 1 for present, 0 for unlock.
// headers[9] was pushed with 1, so it unwinds first, through present.
TEST_F(DisplayHooks, LockStackKeepsTenAndUnwindsNewestFirst) {
  Surface headers[11];
  for (int32_t i = 0; i < 11; ++i) GameApp::PushDisplayLock(&headers[i], i % 2);
  EXPECT_EQ(GameApp::GetDisplayLockCount(), 10);
  GameApp::UnwindDisplayLocks();
  EXPECT_EQ(GameApp::GetDisplayLockCount(), 0);
  ASSERT_EQ(calls.order.size(), 10u);
  for (int32_t i = 0; i < 10; ++i) {
    EXPECT_EQ(calls.order[size_t(i)].first, &headers[9 - i]);
    EXPECT_EQ(calls.order[size_t(i)].second, (9 - i) % 2 ? 'p' : 'u');
  }
  GameApp::PopDisplayLock();  // empty: nothing happens
  EXPECT_EQ(GameApp::GetDisplayLockCount(), 0);
}

// Each hook pops the stack itself, yet three pushes give exactly three calls, the last for
// headers[0]: unwinding does not pop an entry a second time after its hook has removed it.
TEST_F(DisplayHooks, HookThatPopsItsOwnEntryIsNotPoppedTwice) {
  Surface headers[3];
  for (Surface& header : headers) GameApp::PushDisplayLock(&header, 0);
  calls.popOwnEntry = true;
  GameApp::UnwindDisplayLocks();
  ASSERT_EQ(calls.order.size(), 3u);
  EXPECT_EQ(calls.order[2].first, &headers[0]);
}

// Before a screen surface is set, the call returns 1 and leaves the header untouched. Afterwards
// it copies the screen's fields, including the pixel pointer and the width.
TEST_F(DisplayHooks, ScreenSurfaceHeaderIsCopiedOnceSet) {
  Surface header;
  header.width = 5;
  EXPECT_EQ(GameApp::GetScreenSurface(header), 1);
  EXPECT_EQ(header.width, 5);
  std::vector<uint8_t> pixels(12);
  Surface screen;
  Surface::Attach(screen, 4, 3, 4, pixels.data());
  GameApp::SetScreenSurface(&screen);
  EXPECT_EQ(GameApp::GetScreen(), &screen);
  EXPECT_EQ(GameApp::GetScreenSurface(header), 1);
  EXPECT_EQ(header.pixels, pixels.data());
  EXPECT_EQ(header.width, 4);
}

// Brightness 12 is unit scale: colours pass through unchanged and only the fourth byte of each
// entry arrives as 0. SetBrightness on its own sends the palette again, scaled by 1.5 for 24 and
// by 0.5 for 0 and clamped at 255, so entry 200's red becomes 300 and then 255.
TEST_F(DisplayHooks, BrightnessScalesEveryColourAndClamps) {
  uint8_t entries[1024] = {};
  for (int32_t i = 0; i < 256; ++i) {
    entries[i * 4] = uint8_t(i);
    entries[i * 4 + 1] = uint8_t(255 - i);
    entries[i * 4 + 2] = 100;
    entries[i * 4 + 3] = 9;
  }
  GameApp::SetBrightness(12);
  ASSERT_EQ(GameApp::SetPalette(entries, 0, 256), 1);
  for (int32_t i = 0; i < 1024; ++i) ASSERT_EQ(calls.scaled[i], i % 4 == 3 ? 0 : entries[i]);

  const struct {
    int32_t value;
    float factor;
  } cases[] = {{24, 1.5f}, {0, 0.5f}};
  for (const auto& c : cases) {
    GameApp::SetBrightness(c.value);
    for (int32_t i = 0; i < 256; ++i) {
      for (int32_t k = 0; k < 3; ++k) {
        // The byte conversion truncates the float product: green 155 at 0.5 gives 77.5, which is
        // expected as 77.
        const float want = std::min(float(entries[i * 4 + k]) * c.factor, 255.0f);
        ASSERT_EQ(calls.scaled[i * 4 + k], uint8_t(want)) << "value " << c.value << " entry " << i;
      }
      ASSERT_EQ(calls.scaled[i * 4 + 3], 0);
    }
  }
}

// Entries that would land outside 0 to 255 are skipped. From 250 only entries 250 to 255 take
// values; from -18 only source entries 18 and 19 land, on entries 0 and 1.
TEST_F(DisplayHooks, PaletteRangeOutsideTheTableCopiesOnlyExistingEntries) {
  GameApp::SetBrightness(12);
  std::vector<uint8_t> entries(20 * 4, 0x40);
  GameApp::SetPalette(entries.data(), 250, 20);  // six fit
  const GameApp& app = m_started.app;
  EXPECT_EQ(app.palette[249 * 4], 0);
  EXPECT_EQ(app.palette[250 * 4], 0x40);
  EXPECT_EQ(app.palette[255 * 4 + 2], 0x40);
  GameApp::SetPalette(entries.data(), -18, 20);  // the last two land on 0 and 1
  EXPECT_EQ(app.palette[1 * 4], 0x40);
  EXPECT_EQ(app.palette[2 * 4], 0);
}
