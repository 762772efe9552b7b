// The key ring and the input-event ring of the framework record. Both keep one
// slot free, so a ring of capacity n holds n - 1 entries; a full ring drops the new
// entry without a message.
#include "engine/gameapp.h"
#include "engine/softcursor.h"

#include "support/heap.h"

#include <algorithm>
#include <cstring>

namespace {

// A capacity of 0 would make the ring arithmetic divide by zero; such a ring
// simply holds nothing.
int32_t nextIndex(int32_t index, int32_t capacity) {
  // Steps one slot forward and wraps after the last one: with capacity 5, index 4 becomes (4 + 1)
  // % 5 = 0.
  return capacity > 0 ? (index + 1) % capacity : 0;
}

// Full when one more step of the write index would reach the read index: with capacity 4, write 3
// and read 0 give 0 == read, so three entries fit.
bool ringFull(int32_t write, int32_t read, int32_t capacity) {
  return capacity <= 0 || nextIndex(write, capacity) == read;
}

}  // namespace

void GameApp::InitKeyBuffer(int32_t n) {
  GameApp* app = Get();
  if (!app) return;
  // The clamp keeps every ring index inside the keys array, and a negative n gives capacity 0, a
  // ring that accepts nothing; the reset follows because old indices may lie beyond the new
  // capacity.
  app->keyCapacity = std::clamp(n, 0, kMaxKeys);
  ClearKeys();
}

void GameApp::ClearKeys() {
  if (GameApp* app = Get()) app->keyWrite = app->keyRead = 0;
}

int32_t GameApp::PeekKey() {
  const GameApp* app = Get();
  // Equal indices mean an empty ring, which also reads as code 0.
  if (!app || app->keyRead == app->keyWrite) return 0;
  return app->keys[app->keyRead];
}

int32_t GameApp::GetKey() {
  GameApp* app = Get();
  // Reads through PeekKey, then moves the read index only when a key was actually queued.
  const int32_t code = PeekKey();
  if (app && app->keyRead != app->keyWrite)
    app->keyRead = nextIndex(app->keyRead, app->keyCapacity);
  return code;
}

void GameApp::PutKey(int32_t code) {
  GameApp* app = Get();
  if (!app || ringFull(app->keyWrite, app->keyRead, app->keyCapacity)) return;
  app->keys[app->keyWrite] = code;
  app->keyWrite = nextIndex(app->keyWrite, app->keyCapacity);
}

int32_t GameApp::IsKeyDown(int32_t code) {
  const GameApp* app = Get();
  if (!app) return 0;
  uint32_t key = 0;
  switch (code) {
    // Takes the game's key codes (the same numbers translatedCode produces, such as 402 for Left)
    // and looks up the held state of the matching virtual key; any other code answers 0.
    case 32: key = kKeySpace; break;
    case 402: key = kKeyLeft; break;
    case 403: key = kKeyUp; break;
    case 404: key = kKeyRight; break;
    case 405: key = kKeyDown; break;
    case 407: key = kKeyShift; break;
    case 408: key = kKeyControl; break;
    default: return 0;
  }
  return app->keyDown[key] ? 1 : 0;
}

namespace {

int32_t fixedKeyCode(uint32_t key) {
  switch (key) {
    case kKeyPause: return 406;
    case kKeyPrior: return 400;
    case kKeyNext: return 401;
    case kKeyEnd: return 399;
    case kKeyHome: return 398;
    case kKeyLeft: return 402;
    case kKeyUp: return 403;
    case kKeyRight: return 404;
    case kKeyDown: return 405;
    case kKeyInsert: return 396;
    case kKeyDelete: return 397;
    default: return 0;
  }
}

int32_t translatedCode(uint32_t key, bool alt, bool ctrl, bool shift) {
  const bool digit = key >= '0' && key <= '9';
  // With Alt held, only a digit without Ctrl gives a code: '1' (49) gives 377, or 387 with Shift;
  // every other Alt combination, arrows included, gives 0.
  if (alt) return (digit && !ctrl) ? int32_t(key) + 328 + (shift ? 10 : 0) : 0;
  if (const int32_t code = fixedKeyCode(key)) return code;
  if (key >= kKeyF1 && key <= kKeyF12)
    return int32_t(key) + (ctrl ? (shift ? 180 : 168) : (shift ? 156 : 144));
  if (!ctrl) return 0;
  // Ctrl+'0' (48) gives 356; Ctrl+A (65) gives 304, and with Shift 330, just above Ctrl+Z at 329.
  if (digit) return int32_t(key) + (shift ? 318 : 308);
  if (key >= 'A' && key <= 'Z') return int32_t(key) + (shift ? 265 : 239);
  return 0;
}

}  // namespace

int32_t GameApp::TranslateKey(uint32_t virtualKey, bool systemKey) {
  const GameApp* app = Get();
  if (!app || virtualKey > 255) return 0;
  // A system key arrives with Alt held even when the state has not caught up.
  const bool alt = systemKey || app->keyDown[kKeyMenu];
  const int32_t code =
      translatedCode(virtualKey, alt, app->keyDown[kKeyControl], app->keyDown[kKeyShift]);
  if (code == 0) return 0;
  // The answer is 1 whenever a code was produced, even when a full ring drops it.
  PutKey(code);
  return 1;
}

void GameApp::InitInput(int32_t n, int32_t startThread) {
  GameApp* app = Get();
  if (!app) return;
  // The earlier buffer and soft cursor are released first, so calling InitInput again does not
  // leak.
  ShutdownInput();
  const int32_t capacity = std::max(n, 0);
  app->events = static_cast<InputEvent*>(
      Vendrak_MallocTagged("MOUSE EVENTS", size_t(std::max(capacity, 1)) * sizeof(InputEvent)));
  // If the allocation fails, the capacity is 0 and ringFull rejects every posted event.
  app->eventCapacity = app->events ? capacity : 0;
  app->lastMouse = InputEvent();
  ClearEvents();
  ResetSoftCursor(startThread);
}

void GameApp::ShutdownInput() {
  GameApp* app = Get();
  if (!app || !app->events) return;
  ShutdownSoftCursor();
  Vendrak_Free(app->events);
  app->events = nullptr;
  app->eventCapacity = 0;
  ClearEvents();
}

void GameApp::ClearEvents() {
  if (GameApp* app = Get()) app->eventWrite = app->eventRead = 0;
}

void GameApp::PostEvent(const InputEvent& event) {
  GameApp* app = Get();
  if (!app || !app->events || ringFull(app->eventWrite, app->eventRead, app->eventCapacity)) return;
  app->events[app->eventWrite] = event;
  app->eventWrite = nextIndex(app->eventWrite, app->eventCapacity);
}

namespace {

// Copies the oldest or the newest queued event; with the ring empty, the last
// mouse state. Whether an event was queued.
int32_t peekQueued(bool newest, InputEvent& out) {
  const GameApp* app = GameApp::Get();
  if (!app) return 0;
  // An empty ring still fills out with the last mouse state, so callers get a position even when 0
  // is returned.
  if (app->eventRead == app->eventWrite) {
    out = app->lastMouse;
    return 0;
  }
  const int32_t index =
      newest ? (app->eventWrite + app->eventCapacity - 1) % app->eventCapacity : app->eventRead;
  out = app->events[index];
  return 1;
}

}  // namespace

int32_t GameApp::PeekEvent(InputEvent& out) {
  return peekQueued(false, out);
}

int32_t GameApp::GetEvent(InputEvent& out) {
  GameApp* app = Get();
  // PeekEvent answers 0 without an app, so app is only dereferenced below when it exists.
  if (!PeekEvent(out)) return 0;
  app->eventRead = nextIndex(app->eventRead, app->eventCapacity);
  app->lastMouse = out;
  // The consumed event becomes the mouse state without its message, so later peeks on an empty
  // ring report its position and flags but no message.
  app->lastMouse.message = 0;
  return 1;
}

int32_t GameApp::PeekNewestEvent(InputEvent& out) {
  return peekQueued(true, out);
}

void GameApp::SetMouseState(const InputEvent& event) {
  if (GameApp* app = Get()) app->lastMouse = event;
}

void GameApp::GetMouseState(InputEvent& out) {
  if (const GameApp* app = Get()) out = app->lastMouse;
}
