#pragma once
// A started framework for tests, with a real-time clock the test moves, and the
// same in a fresh current folder for tests that read and write files through the
// file system.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/gameapp.h"
#include "testsupport/tempfolder.h"

namespace testsupport {

// The framework's real time in milliseconds while a StartedGameApp lives; each
// one starts it at 0 and the test moves it.
extern int64_t theFakeNowMs;

struct StartedGameApp {
  GameApp app;
  GameApp::RealTimeSource previous;

  explicit StartedGameApp(uint16_t tables = 0, const char* title = "Test Title");
  ~StartedGameApp();
  StartedGameApp(const StartedGameApp&) = delete;
  StartedGameApp& operator=(const StartedGameApp&) = delete;
};

// A started framework whose current folder is a fresh temporary folder, removed
// again with everything in it.
struct ScratchApp {
  TempFolder scratch;
  std::filesystem::path folder = scratch.folder();
  ScopedCurrentFolder current{folder};
  StartedGameApp started;

  void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::vector<uint8_t> readBytes(const std::string& name) const;
};

}  // namespace testsupport
