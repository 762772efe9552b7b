#pragma once
// The main program of benchmarks that read and write files through the game's file
// system: a started GameApp whose current folder is a fresh temporary folder, removed
// again when the benchmarks have run.
#include "engine/gameapp.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

inline int runInScratchGameApp(int argc, char** argv, const char* name) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / (name + ("." + std::to_string(::getpid())));
  fs::create_directories(folder);
  fs::current_path(folder);
  GameApp app;
  GameApp::SetDefaults(app);
  GameApp::Init(app, name);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  GameApp::Shutdown(app);
  fs::current_path(fs::temp_directory_path());
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  return 0;
}

}  // namespace bench
