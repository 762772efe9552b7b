#pragma once
// What the map model's fuzz harnesses share: a started framework, a map without a
// rendering device, and message boxes that go nowhere (a damaged file may ask for
// one per input).
#include "engine/gameapp.h"
#include "mapmodel/mapdata.h"
#include "platform/os/messagebox.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace mapfuzz {

class SilentMessageBoxes : public os::MessageBoxBackend {
 public:
  int show(const os::MessageBoxRequest& request) override {
    return os::defaultAnswer(request.style);
  }
  void showFatalFromWorker(const os::MessageBoxRequest&, uint32_t) override {}
  bool isGuiThread() const override { return true; }
};

struct FuzzMap {
  GameApp app;
  SilentMessageBoxes boxes;
  MapData* map = nullptr;
  std::string folder;  // where the harnesses write back what they read

  FuzzMap() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mapfuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data())) folder = pattern + "/";
    GameApp::SetDefaults(app);
    GameApp::Init(app, "fuzz");
    os::setMessageBoxBackend(&boxes);
    const ZephTexture markers[MapData::kPlayerCount] = {};
    map = new MapData(nullptr, "fuzz", "Greenworld", markers, nullptr);
  }
  ~FuzzMap() {
    delete map;
    GameApp::Shutdown(app);
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

// One for the whole run: the map is cleared before every input.
inline FuzzMap& TheMap() {
  static FuzzMap fuzz;
  fuzz.map->Clear();
  return fuzz;
}

}  // namespace mapfuzz
