#pragma once
// The engine's input record and the neutral window event that feeds it. Programs
// translate their toolkit's events into WindowEvent; GameApp::WindowProc turns them
// into key codes and queued InputEvents.
#include <cstdint>

// One mouse or modifier event, 24 bytes as games store it.
struct InputEvent {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t flags = 0;       // button and modifier bits (kMouseFlag*)
  uint32_t time = 0;        // game time in milliseconds
  uint32_t message = 0;     // the window message that made it
  int32_t doubleClick = 0;  // 1 for a double click
};
static_assert(sizeof(InputEvent) == 24);

// Button and modifier bits of InputEvent::flags.
inline constexpr uint32_t kMouseFlagLeft = 0x01;
inline constexpr uint32_t kMouseFlagRight = 0x02;
inline constexpr uint32_t kMouseFlagShift = 0x04;
inline constexpr uint32_t kMouseFlagCtrl = 0x08;
inline constexpr uint32_t kMouseFlagMiddle = 0x10;

// Window messages the framework reacts to, with the numbers stored in events.
enum WindowMessage : uint32_t {
  kMessageDestroy = 0x0002,
  kMessageClose = 0x0010,
  kMessageKeyDown = 0x0100,
  kMessageKeyUp = 0x0101,
  kMessageChar = 0x0102,
  kMessageSysKeyDown = 0x0104,
  kMessageSysKeyUp = 0x0105,
  kMessageSysCommand = 0x0112,
  kMessageMouseMove = 0x0200,
  kMessageLeftDown = 0x0201,
  kMessageLeftUp = 0x0202,
  kMessageLeftDoubleClick = 0x0203,
  kMessageRightDown = 0x0204,
  kMessageRightUp = 0x0205,
  kMessageRightDoubleClick = 0x0206,
  kMessageMiddleDown = 0x0207,
  kMessageMiddleUp = 0x0208,
  kMessageDeviceChange = 0x0219,
  kMessageMediaNotify = 0x03B9,
};

// The system-command code of the key menu (Alt pressed alone).
inline constexpr uint32_t kSysCommandKeyMenu = 0xF100;

// Modifier keys held while an event happened, as the toolkit reports them.
inline constexpr uint32_t kModifierShift = 0x1;
inline constexpr uint32_t kModifierCtrl = 0x2;
inline constexpr uint32_t kModifierAlt = 0x4;

// Virtual key codes the framework names.
enum VirtualKey : uint32_t {
  kKeyShift = 0x10,
  kKeyControl = 0x11,
  kKeyMenu = 0x12,  // Alt
  kKeyPause = 0x13,
  kKeyCapital = 0x14,
  kKeySpace = 0x20,
  kKeyPrior = 0x21,
  kKeyNext = 0x22,
  kKeyEnd = 0x23,
  kKeyHome = 0x24,
  kKeyLeft = 0x25,
  kKeyUp = 0x26,
  kKeyRight = 0x27,
  kKeyDown = 0x28,
  kKeyInsert = 0x2D,
  kKeyDelete = 0x2E,
  kKeyF1 = 0x70,
  kKeyF12 = 0x7B,
};

// A toolkit event in neutral form.
struct WindowEvent {
  uint32_t message = 0;
  uint32_t key = 0;      // virtual key (key messages), character (kMessageChar)
  uint32_t command = 0;  // kMessageSysCommand
  int32_t x = 0;         // mouse messages: client position
  int32_t y = 0;
  uint32_t buttons = 0;    // mouse messages: kMouseFlag* button bits
  uint32_t modifiers = 0;  // kModifier* bits held during the event
  uint64_t param1 = 0;     // device and media notifications, passed through
  int64_t param2 = 0;
};

// What the framework did with a WindowEvent: its result, or a request that the
// toolkit's default processing handle it.
struct WindowProcResult {
  bool useDefault = false;
  int64_t result = 0;
};
