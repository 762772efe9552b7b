/*
 * Runs a started framework on a fake clock that the test advances, and reads and writes files
 * relative to the scratch folder.
 */
#include "testsupport/scratchapp.h"

#include "testsupport/files.h"

namespace testsupport {

int64_t theFakeNowMs = 0;

namespace {

int64_t fakeNow() {
  return theFakeNowMs;
}

}  // namespace

StartedGameApp::StartedGameApp(uint16_t tables, const char* title) {
  // Reset before the clock source is installed, so each StartedGameApp starts at 0 ms.
  theFakeNowMs = 0;
  previous = GameApp::SetRealTimeSource(fakeNow);
  GameApp::SetDefaults(app);
  app.requestedTables = tables;
  GameApp::Init(app, title);
}

StartedGameApp::~StartedGameApp() {
  GameApp::Shutdown(app);
  // Restored only after Shutdown, so shutdown still reads the fake clock.
  GameApp::SetRealTimeSource(previous);
}

void ScratchApp::writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
  testsupport::writeBytes(folder / name, bytes);
}

std::vector<uint8_t> ScratchApp::readBytes(const std::string& name) const {
  return testsupport::readBytes(folder / name);
}

}  // namespace testsupport
