// The software mouse cursor: a frame drawn over the screen Surface or the display
// with a save-under buffer holding the pixels it covers, optionally redrawn by a
// mouse thread of its own. The frame may come from game data, so every position
// is worked out in 64-bit and every copy is clipped to its target.
#include "engine/softcursor.h"

#include "engine/gafframe.h"
#include "engine/gameapp.h"
#include "engine/surface.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"
#include "support/performance.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr int32_t kSaveUnderBytes = 1600;
constexpr size_t kMouseThreadStack = 32 * 1024;
constexpr int32_t kMousePeriodMs = 33;
constexpr uint32_t kStopWaitMs = 2000;

std::atomic<uint32_t> lockWord{0};
std::atomic<uint32_t> lockOwner{0};
os::Event lockReleased(os::Event::Reset::Auto);

struct CursorState {
  // Frame, save-under and saved place are guarded by CursorLock while the mouse
  // thread runs; the hide count belongs to the main thread.
  const GafFrame* frame = nullptr;
  uint8_t saveUnderPixels[kSaveUnderBytes] = {};
  Surface saveUnder;
  bool saved = false;
  int32_t savedX = 0;
  int32_t savedY = 0;
  int32_t hideCount = 1;
  std::atomic<int32_t> enabled{0};
  std::atomic<int32_t> cursorX{0};
  std::atomic<int32_t> cursorY{0};
  std::atomic<bool> stopRequested{false};
  std::atomic<bool> running{false};
  os::Event stopped{os::Event::Reset::Manual};
  os::Thread thread;
};

// The mouse thread draws under its own tag; a nested draw call on it must not
// wait for itself.
thread_local bool onMouseThread = false;

uint32_t callerTag() {
  return onMouseThread ? CursorLock::kTagMouse : CursorLock::kTagMain;
}

CursorState& state() {
  static CursorState cursor;
  return cursor;
}

bool frameFits(const GafFrame& frame) {
  return frame.width > 0 && frame.height > 0 &&
         int32_t(frame.width) * frame.height <= kSaveUnderBytes;
}

// The top-left corner of the cursor at (x, y), pulled in so that a far-off place
// stays just off the target instead of overflowing later sums.
void cursorCorner(const GafFrame& frame, const Surface& target, int32_t x, int32_t y, int32_t& a,
                  int32_t& b) {
  const int64_t left = int64_t(x) - frame.originX;
  const int64_t top = int64_t(y) - frame.originY;
  a = int32_t(std::clamp<int64_t>(left, -int64_t(frame.width), std::max(target.width, 0)));
  b = int32_t(std::clamp<int64_t>(top, -int64_t(frame.height), std::max(target.height, 0)));
}

// Shapes the save-under as the frame and copies the target's area at (a, b) into it.
void saveArea(CursorState& cursor, const Surface& target, int32_t a, int32_t b) {
  Surface::Attach(cursor.saveUnder, cursor.frame->width, cursor.frame->height, cursor.frame->width,
                  cursor.saveUnderPixels);
  Surface source = target;
  source.originX = source.originY = 0;
  Surface::Blit(cursor.saveUnder, source, -a, -b);
  cursor.savedX = a;
  cursor.savedY = b;
  cursor.saved = true;
}

void restoreArea(CursorState& cursor, Surface& target) {
  if (cursor.saved) Surface::Blit(target, cursor.saveUnder, cursor.savedX, cursor.savedY);
}

void drawFrame(const GafFrame& frame, Surface& target, int32_t a, int32_t b) {
  Surface::ResetClipRect(target);
  GafFrame::Draw(target, frame, a + frame.originX, b + frame.originY, 0);
}

SurfaceRect areaOf(const Surface& saveUnder, int32_t a, int32_t b) {
  return SurfaceRect{a, b, a + saveUnder.width - 1, b + saveUnder.height - 1};
}

bool lockDisplayForCursor(Surface& display) {
  const CursorState& cursor = state();
  if (!cursor.enabled.load() || !cursor.frame || !GameApp::LockDisplay(display)) return false;
  display.originX = display.originY = 0;
  return true;
}

void mouseThreadBody() {
  // Linux gives an ordinary process no higher thread priority to ask for: the
  // thread runs at the normal one.
  onMouseThread = true;
  CursorState& cursor = state();
  while (!cursor.stopRequested.load()) {
    const double started = Vendrak_GetSeconds();
    {
      CursorLock lock(CursorLock::kTagMouse);
      if (cursor.frame) GameApp::DrawCursor();
    }
    const int64_t spentMs = int64_t((Vendrak_GetSeconds() - started) * 1000.0);
    GameApp::Sleep(uint32_t(std::clamp<int64_t>(kMousePeriodMs - spentMs, 1, kMousePeriodMs)));
  }
  cursor.running.store(false);
  cursor.stopped.set();
}

}  // namespace

CursorLock::CursorLock(uint32_t tag) {
  for (;;) {
    if (lockWord.exchange(tag) == 0) {
      lockOwner.store(tag);
      m_taken = true;
      return;
    }
    if (lockOwner.load() == tag) return;
    // A bounded wait: a release between the exchange and the wait is seen on
    // the next try at the latest.
    lockReleased.wait(10);
  }
}

CursorLock::~CursorLock() {
  if (!m_taken) return;
  lockOwner.store(0);
  lockWord.exchange(0);
  lockReleased.set();
}

void ResetSoftCursor(int32_t startThread) {
  ShutdownSoftCursor();
  CursorState& cursor = state();
  {
    CursorLock lock(CursorLock::kTagMain);
    cursor.frame = nullptr;
    cursor.saved = false;
  }
  cursor.hideCount = 1;
  cursor.enabled.store(0);
  if (startThread) GameApp::StartMouseThread();
}

bool ShutdownSoftCursor() {
  return GameApp::StopMouseThread() == 1;
}

void GameApp::SetCursorEnabled(int32_t flag) {
  state().enabled.store(flag);
}

void GameApp::SetCursorImage(const GafFrame* frame) {
  CursorLock lock(CursorLock::kTagMain);
  // A frame larger than the save-under cannot be drawn without losing what it
  // covers: such a frame leaves no cursor.
  state().frame = (frame && frameFits(*frame)) ? frame : nullptr;
}

const GafFrame* GameApp::GetCursorImage() {
  CursorLock lock(CursorLock::kTagMain);
  return state().frame;
}

void GameApp::SetCursorPos(int32_t x, int32_t y) {
  state().cursorX.store(x);
  state().cursorY.store(y);
}

void GameApp::GetCursorPos(int32_t& x, int32_t& y) {
  x = state().cursorX.load();
  y = state().cursorY.load();
}

void GameApp::HideCursor() {
  CursorState& cursor = state();
  if (cursor.running.load()) return;
  if (cursor.hideCount++ == 0 && GetScreen()) {
    CursorLock lock(CursorLock::kTagMain);
    restoreArea(cursor, *GetScreen());
    cursor.saved = false;
  }
}

void GameApp::ShowCursor() {
  CursorState& cursor = state();
  if (cursor.running.load()) return;
  const int32_t count = --cursor.hideCount;
  if (count > 0) return;
  InputEvent mouse;
  GetMouseState(mouse);
  Surface* screen = GetScreen();
  {
    CursorLock lock(CursorLock::kTagMain);
    // The area is saved where PaintCursor draws, so hiding puts back exactly
    // what the cursor covered; a show past 0 would save the cursor itself.
    if (count == 0 && cursor.frame && screen) {
      int32_t a = 0;
      int32_t b = 0;
      cursorCorner(*cursor.frame, *screen, mouse.x, mouse.y, a, b);
      saveArea(cursor, *screen, a, b);
    }
  }
  PaintCursor();
}

void GameApp::PaintCursor() {
  CursorState& cursor = state();
  Surface* screen = GetScreen();
  CursorLock lock(CursorLock::kTagMain);
  if (cursor.hideCount > 0 || !cursor.frame || !screen || !cursor.saved) return;
  drawFrame(*cursor.frame, *screen, cursor.savedX, cursor.savedY);
}

void GameApp::PlaceCursor() {
  CursorState& cursor = state();
  CursorLock lock(callerTag());
  Surface display;
  if (!lockDisplayForCursor(display)) return;
  int32_t a = 0;
  int32_t b = 0;
  cursorCorner(*cursor.frame, display, cursor.cursorX.load(), cursor.cursorY.load(), a, b);
  saveArea(cursor, display, a, b);
  drawFrame(*cursor.frame, display, a, b);
  const SurfaceRect area = areaOf(cursor.saveUnder, a, b);
  PresentDisplay(display, &area, nullptr);
}

void GameApp::DrawCursor() {
  CursorState& cursor = state();
  CursorLock lock(callerTag());
  Surface display;
  if (!lockDisplayForCursor(display)) return;
  // Everything happens in the locked buffer and is shown by one present, so the
  // old place is restored and the new one drawn without a visible gap.
  const bool hadOld = cursor.saved;
  const SurfaceRect oldArea = areaOf(cursor.saveUnder, cursor.savedX, cursor.savedY);
  restoreArea(cursor, display);
  int32_t a = 0;
  int32_t b = 0;
  cursorCorner(*cursor.frame, display, cursor.cursorX.load(), cursor.cursorY.load(), a, b);
  saveArea(cursor, display, a, b);
  drawFrame(*cursor.frame, display, a, b);
  const SurfaceRect newArea = areaOf(cursor.saveUnder, a, b);
  PresentDisplay(display, hadOld ? &oldArea : &newArea, hadOld ? &newArea : nullptr);
}

void GameApp::RestoreCursorArea() {
  CursorState& cursor = state();
  CursorLock lock(callerTag());
  Surface display;
  if (!lockDisplayForCursor(display) || !cursor.saved) return;
  restoreArea(cursor, display);
  // Nothing lies under a cursor any more: the next move must not put these
  // pixels back over whatever is drawn there meanwhile.
  cursor.saved = false;
  const SurfaceRect area = areaOf(cursor.saveUnder, cursor.savedX, cursor.savedY);
  PresentDisplay(display, &area, nullptr);
}

int32_t GameApp::StartMouseThread() {
  CursorState& cursor = state();
  if (cursor.running.load() || cursor.thread.joinable()) return cursor.running.load() ? 1 : 0;
  cursor.stopRequested.store(false);
  cursor.stopped.reset();
  cursor.running.store(true);
  if (!cursor.thread.start(mouseThreadBody, kMouseThreadStack)) {
    cursor.running.store(false);
    return 0;
  }
  return 1;
}

int32_t GameApp::StopMouseThread() {
  CursorState& cursor = state();
  if (!cursor.thread.joinable()) return 1;
  cursor.stopRequested.store(true);
  if (!cursor.stopped.wait(kStopWaitMs)) return 0;
  cursor.thread.join();
  cursor.stopRequested.store(false);
  return 1;
}
