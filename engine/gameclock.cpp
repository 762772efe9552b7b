// The game clock, the ten-slot timer table and the frame-rate counter. They belong
// to the thread that runs the game loop, as the record's fields do.
#include "engine/gameapp.h"

#include "support/performance.h"

namespace {

struct TimerSlot {
  GameApp::TimerCallback callback = nullptr;
  int32_t userValue = 0;
  int32_t period = -1;  // negative: free
  int32_t remaining = 0;
};

TimerSlot theTimers[GameApp::kTimerSlots];
int32_t theTimersAdded = 0;
uint32_t theLastTick = 0;

int64_t secondsClockMs() {
  return int64_t(Vendrak_GetSeconds() * 1000.0);
}

GameApp::RealTimeSource theRealTimeSource = secondsClockMs;

}  // namespace

GameApp::RealTimeSource GameApp::SetRealTimeSource(RealTimeSource source) {
  const RealTimeSource previous = theRealTimeSource;
  theRealTimeSource = source ? source : secondsClockMs;
  return previous;
}

int64_t GameApp::GetRealTime() {
  return theRealTimeSource();
}

uint32_t GameApp::GetGameTime() {
  const GameApp* app = Get();
  const uint32_t speed = app ? app->clockSpeed : 0;
  // The product is formed wide enough for any speed, so game time runs on
  // smoothly and wraps only as a 32-bit millisecond count, never jumping back
  // when milliseconds times speed passes 32 bits.
  const auto realMs = static_cast<unsigned __int128>(uint64_t(GetRealTime()));
  return uint32_t(realMs * speed / 1000u);
}

void GameApp::SetClockSpeed(uint32_t speed) {
  if (GameApp* app = Get()) app->clockSpeed = speed;
  ClearTimers();
}

uint32_t GameApp::GetClockSpeed() {
  const GameApp* app = Get();
  return app ? app->clockSpeed : 0;
}

int32_t GameApp::AddTimer(int32_t period, int32_t userValue, TimerCallback callback) {
  TickTimers();
  for (int32_t i = 0; i < kTimerSlots; ++i) {
    TimerSlot& slot = theTimers[i];
    if (slot.period >= 0) continue;
    slot = {callback, userValue, period, period};
    ++theTimersAdded;
    return i;
  }
  return -1;
}

int32_t GameApp::RemoveTimer(int32_t index) {
  if (index < 0 || index >= kTimerSlots || index >= theTimersAdded) return 0;
  theTimers[index].period = -1;
  return 1;
}

void GameApp::ClearTimers() {
  theTimersAdded = 0;
  for (TimerSlot& slot : theTimers) slot.period = -1;
  theLastTick = GetGameTime();
}

void GameApp::TickTimers() {
  const uint32_t now = GetGameTime();
  // Unsigned difference: correct across the 32-bit wrap of game time.
  const int64_t elapsed = int64_t(uint32_t(now - theLastTick));
  theLastTick = now;
  for (TimerSlot& slot : theTimers) {
    if (slot.period < 0) continue;
    const int64_t remaining = int64_t(slot.remaining) - elapsed;
    if (remaining > 0) {
      slot.remaining = int32_t(remaining);
      continue;
    }
    slot.remaining = slot.period;  // the overshoot is dropped
    if (slot.callback) slot.callback(slot.userValue);
  }
}

void GameApp::CountFrame(GameApp& app) {
  const uint32_t now = uint32_t(GetRealTime());
  app.frameTimeAccumulated += now - app.lastFrameTime;
  app.lastFrameTime = now;
  ++app.framesCounted;
  if (app.frameTimeAccumulated > 2000)  // a long pause
    app.frameTimeAccumulated = 1000;
  if (app.frameTimeAccumulated > 1000) {
    app.framesPerSecond = app.framesCounted;
    app.frameTimeAccumulated -= 1000;
    app.framesCounted = 0;
  }
}

int32_t GameApp::GetFrameRate() {
  GameApp* app = Get();
  if (!app) return 0;
  CountFrame(*app);
  return app->framesPerSecond;
}
