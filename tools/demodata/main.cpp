// demodata: writes the synthetic game data set Landrith starts on.
//
//   demodata <output folder> [--large]
//
// The folder gets "demodata.qva", "demoaddon.ufo" and the map packages in "Maps";
// --large writes the bigger set the start-up benchmarks use.
#include "engine/gameapp.h"
#include "tools/demodata/demowriter.h"

#include <cstdio>
#include <cstring>

namespace {

int usage() {
  std::fprintf(stderr, "usage: demodata <output folder> [--large]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return usage();
  demodata::DemoSize size = demodata::DemoSize::Small;
  if (argc == 3) {
    if (std::strcmp(argv[2], "--large") != 0) return usage();
    size = demodata::DemoSize::Large;
  }
  GameApp app;
  GameApp::SetDefaults(app);
  if (!GameApp::Init(app, "")) {
    std::fprintf(stderr, "demodata: the game engine did not start\n");
    return 1;
  }
  const bool written = demodata::WriteDemoData(argv[1], size);
  GameApp::Shutdown(app);
  return written ? 0 : 1;
}
