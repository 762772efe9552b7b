#pragma once
// A framework record started for a test, with a real-time clock the test moves.
#include "engine/gameapp.h"

namespace enginetest {

inline int64_t theFakeNowMs = 0;
inline int64_t fakeNow() {
  return theFakeNowMs;
}

struct StartedGameApp {
  GameApp app;
  GameApp::RealTimeSource previous;

  explicit StartedGameApp(uint16_t tables = 0, const char* title = "Test Title") {
    theFakeNowMs = 0;
    previous = GameApp::SetRealTimeSource(fakeNow);
    GameApp::SetDefaults(app);
    app.requestedTables = tables;
    GameApp::Init(app, title);
  }
  ~StartedGameApp() {
    GameApp::Shutdown(app);
    GameApp::SetRealTimeSource(previous);
  }
};

}  // namespace enginetest
