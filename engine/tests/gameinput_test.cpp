/*
 * Tests GameApp's input handling: the key ring, translation of key presses with modifiers into
 * framework codes, the event ring with its last mouse state, and how WindowProc routes window
 * events to the rings and to the close and device handlers. keyEvent and mouseEvent build
 * WindowEvent values with only the fields each case needs. Modifier state enters only with window
 * events, so cases that depend on it feed one through WindowProc first.
 */
#include "engine/gameapp.h"
#include "testsupport/scratchapp.h"

#include <gtest/gtest.h>

#include <ostream>

using testsupport::StartedGameApp;

namespace {

// Builds a key or character event with its modifier state; the other fields keep their defaults.
WindowEvent keyEvent(uint32_t message, uint32_t key, uint32_t modifiers = 0) {
  WindowEvent event;
  event.message = message;
  event.key = key;
  event.modifiers = modifiers;
  return event;
}

// Builds a mouse event at a position with button and modifier flags.
WindowEvent mouseEvent(uint32_t message, int32_t x, int32_t y, uint32_t buttons = 0,
                       uint32_t modifiers = 0) {
  WindowEvent event;
  event.message = message;
  event.x = x;
  event.y = y;
  event.buttons = buttons;
  event.modifiers = modifiers;
  return event;
}

}  // namespace

TEST(GameInput, KeyRingKeepsOneSlotFree) {
  StartedGameApp started;
  // A ring of capacity 30 holds only 29 codes, so the 30th PutKey is dropped.
  for (int32_t code = 1; code <= 30; ++code) GameApp::PutKey(code);
  // PeekKey returns the oldest code without taking it, so GetKey still starts at 1.
  EXPECT_EQ(GameApp::PeekKey(), 1);
  for (int32_t code = 1; code <= 29; ++code) EXPECT_EQ(GameApp::GetKey(), code);
  EXPECT_EQ(GameApp::GetKey(), 0);  // the 30th was dropped
  // Asking for 50 after Init leaves the capacity at 30.
  GameApp::InitKeyBuffer(50);
  EXPECT_EQ(started.app.keyCapacity, 30);
}

struct KeyCase {
  uint32_t key;
  uint32_t modifiers;
  bool systemKey;
  // The framework code expected in the key ring, where 0 means nothing is queued.
  int32_t code;  // 0: dropped
};

// Lets gtest print a case readably when it fails.
void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << "key " << c.key << " modifiers " << c.modifiers << " gives " << c.code;
}

class TranslateKeyCases : public testing::TestWithParam<KeyCase> {};

TEST_P(TranslateKeyCases, GiveTheFrameworkCode) {
  StartedGameApp started;
  const KeyCase& c = GetParam();
  // The modifier state comes in with the window events.
  GameApp::WindowProc(keyEvent(kMessageKeyUp, 0xFF, c.modifiers));
  // TranslateKey reports 1 when it queued a code and 0 when it dropped the key; GetKey then
  // returns that code or 0.
  EXPECT_EQ(GameApp::TranslateKey(c.key, c.systemKey), c.code ? 1 : 0);
  EXPECT_EQ(GameApp::GetKey(), c.code);
}

// Codes follow from the table: Ctrl+A is 304 and Ctrl+Shift+B is 331. Ctrl+0 is 356, Ctrl+Shift
// adds 10 to give 366, Alt+0 as a system key is 376 and Alt+Shift+0 is 386. F1 is 256, with Shift
// adding 12, Ctrl 24 and both 36. Plain B, Alt+Ctrl+0 and Alt+X are dropped.
INSTANTIATE_TEST_SUITE_P(
    GameInput, TranslateKeyCases,
    testing::Values(KeyCase{'B', kModifierCtrl | kModifierShift, false, 331},
                    KeyCase{'B', 0, false, 0}, KeyCase{'A', kModifierCtrl, false, 304},
                    KeyCase{'0', kModifierCtrl, false, 356},
                    KeyCase{'0', kModifierCtrl | kModifierShift, false, 366},
                    KeyCase{'0', kModifierAlt, true, 376},
                    KeyCase{'0', kModifierAlt | kModifierShift, true, 386},
                    KeyCase{'0', kModifierAlt | kModifierCtrl, true, 0},
                    KeyCase{'X', kModifierAlt, true, 0}, KeyCase{kKeyF1, 0, false, 256},
                    KeyCase{kKeyF1, kModifierShift, false, 268},
                    KeyCase{kKeyF1, kModifierCtrl, false, 280},
                    KeyCase{kKeyF1, kModifierCtrl | kModifierShift, false, 292},
                    KeyCase{kKeyLeft, 0, false, 402}, KeyCase{kKeyPause, 0, false, 406},
                    KeyCase{kKeyDelete, 0, false, 397}));

TEST(GameInput, EventRingAndLastMouseState) {
  StartedGameApp started;
  // SetMouseState makes this the last state, which GetEvent hands back when the ring is empty.
  InputEvent event;
  event.x = 5;
  GameApp::SetMouseState(event);
  InputEvent out;
  // An empty ring reports 0 but still fills out with the last state.
  EXPECT_EQ(GameApp::GetEvent(out), 0);
  EXPECT_EQ(out.x, 5);

  // 20 posts into a ring of capacity 20 keep 19; the 20th is dropped.
  for (int32_t i = 1; i <= 20; ++i) {
    event.x = i;
    event.message = kMessageLeftDown;
    GameApp::PostEvent(event);
  }
  // PeekNewestEvent returns the most recent event and PeekEvent the oldest, and neither removes
  // anything.
  EXPECT_EQ(GameApp::PeekNewestEvent(out), 1);
  EXPECT_EQ(out.x, 19);  // capacity 20 holds 19
  EXPECT_EQ(GameApp::PeekEvent(out), 1);
  EXPECT_EQ(out.x, 1);
  for (int32_t i = 1; i <= 19; ++i) {
    ASSERT_EQ(GameApp::GetEvent(out), 1);
    EXPECT_EQ(out.x, i);
  }
  // Once the ring is empty, out gets the last state, now event 19 with its message cleared.
  EXPECT_EQ(GameApp::GetEvent(out), 0);
  EXPECT_EQ(out.x, 19);
  EXPECT_EQ(out.message, 0u);  // the taken event became the last state without its message
}

TEST(GameInput, WindowProcFeedsRingsAndHandlers) {
  StartedGameApp started;
  GameApp::SetClockSpeed(1000);
  testsupport::theFakeNowMs = 40;

  // A mouse move updates only the last state and queues nothing, which is why PeekEvent reports 0.
  // WindowProc handles it itself, so useDefault is false.
  EXPECT_FALSE(GameApp::WindowProc(mouseEvent(kMessageMouseMove, 3, 4, kMouseFlagLeft)).useDefault);
  InputEvent out;
  EXPECT_EQ(GameApp::PeekEvent(out), 0);
  EXPECT_EQ(out.x, 3);
  // At clock speed 1000 the event time equals the fake 40 ms.
  EXPECT_EQ(out.time, 40u);

  // A double click is queued with doubleClick set, and its flags combine the button with the Ctrl
  // modifier.
  GameApp::WindowProc(mouseEvent(kMessageRightDoubleClick, 7, 8, kMouseFlagRight, kModifierCtrl));
  ASSERT_EQ(GameApp::GetEvent(out), 1);
  EXPECT_EQ(out.doubleClick, 1);
  EXPECT_EQ(out.flags, kMouseFlagRight | kMouseFlagCtrl);

  // Pressing Shift shows in the last state.
  GameApp::WindowProc(keyEvent(kMessageKeyDown, kKeyShift, kModifierShift));
  GameApp::GetMouseState(out);
  EXPECT_TRUE(out.flags & kMouseFlagShift);
  EXPECT_EQ(out.message, uint32_t(kMessageKeyDown));
  // 407 is the framework code the test expects to be held down after Shift is pressed.
  EXPECT_EQ(GameApp::IsKeyDown(407), 1);

  GameApp::WindowProc(keyEvent(kMessageChar, 'q'));
  // A character typed with Ctrl held is not queued, so only 'q' comes out of the ring.
  GameApp::WindowProc(keyEvent(kMessageChar, 'w', kModifierCtrl));
  EXPECT_EQ(GameApp::GetKey(), 'q');
  EXPECT_EQ(GameApp::GetKey(), 0);

  WindowEvent menu = keyEvent(kMessageSysCommand, 0);
  menu.command = kSysCommandKeyMenu;
  // The key-menu system command is handled here; other commands such as 0xF060 and Alt system key
  // presses go on to default handling.
  EXPECT_FALSE(GameApp::WindowProc(menu).useDefault);
  menu.command = 0xF060;
  EXPECT_TRUE(GameApp::WindowProc(menu).useDefault);
  EXPECT_TRUE(GameApp::WindowProc(keyEvent(kMessageSysKeyDown, 'X', kModifierAlt)).useDefault);
}

namespace {

// Captureless handlers record what they receive into these globals, since they cannot hold test
// state.
int32_t theClosedWith = 0;
uint32_t theDeviceMessage = 0;

}  // namespace

TEST(GameInput, CloseAndDeviceHandlers) {
  StartedGameApp started;
  WindowEvent close;
  close.message = kMessageClose;
  // With no close handler, closing falls through to default handling.
  EXPECT_TRUE(GameApp::WindowProc(close).useDefault);
  GameApp::SetCloseHandler([](int32_t value) { theClosedWith = value; }, 42);
  // Once a handler is set, closing calls it with the registered value 42 and skips default
  // handling.
  EXPECT_FALSE(GameApp::WindowProc(close).useDefault);
  EXPECT_EQ(theClosedWith, 42);

  GameApp::SetDeviceHandler(
      [](uint32_t message, uint64_t, int64_t) { theDeviceMessage = message; });
  WindowEvent device;
  device.message = kMessageMediaNotify;
  // The device handler receives the message, here 953, and WindowProc reports result 1.
  EXPECT_EQ(GameApp::WindowProc(device).result, 1);
  EXPECT_EQ(theDeviceMessage, 953u);
}
