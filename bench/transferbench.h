#pragma once
// What the transfer benchmarks share: a package whose one resource is fetched by
// one transfer task, the timed loops for our fetch and for the reference tool,
// and starting that tool.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "platform/os/files.h"
#include "update/nyramanager.h"
#include "update/nyramap.h"
#include "update/nyratarget.h"
#include "update/nyratransfertask.h"

namespace bench {

// The local side of the measure: a manager over `localRoot` whose map lists one
// resource "big.bin" of `size` bytes at the source `address`, with the task that
// fetches it and the resource's target.
struct TransferPackage {
  bool make(const std::filesystem::path& localRoot, const std::string& address, size_t size) {
    std::filesystem::create_directories(localRoot);
    manager.setLocalRootPath((localRoot.string() + "/").c_str());
    manager.ensureMap();
    NyraMap* map = manager.map().get();
    NyraPlatform* platform = map->addPlatform("Win32", "w");
    map->addPackage("pkg", platform, "1");
    NyraResource* entry = map->addResource("big.bin", "*", "1");
    entry->m_size = uint32_t(size);
    NyraLocatorPlatform* link =
        map->linkLocatorPlatform(platform, map->addUri(address.c_str()), "");
    task.reset(createTransferTask(link, false, false));
    target = ensureTarget(&manager, entry);
    return task && target;
  }

  NyraManager manager;
  std::unique_ptr<NyraTransferTask> task;
  NyraTarget* target = nullptr;
};

// Runs `program` with `arguments` (no shell) and waits; true when it exits with 0.
inline bool runProgram(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Times `run` once per iteration, removing `output` after each; the mean seconds.
template <class Run>
double timeReference(benchmark::State& state, const std::filesystem::path& output, size_t bytes,
                     Run run) {
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!run()) state.SkipWithError("the reference tool failed");
    total += seconds(start);
    std::filesystem::remove(output);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  return total / double(state.iterations());
}

// Times the package's fetch into the transfer folder once per iteration and sets
// the counter `ratioName` to our mean time over `referenceSeconds`.
inline void timeFetches(benchmark::State& state, TransferPackage& package, size_t bytes,
                        double referenceSeconds, const char* ratioName) {
  if (!package.task || !package.target) {
    state.SkipWithError("no package");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (package.task->run(package.target) != kFetchDone) state.SkipWithError("the fetch failed");
    total += seconds(start);
    os::removeFile(package.target->transferPath());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  if (referenceSeconds > 0)
    state.counters[ratioName] = total / double(state.iterations()) / referenceSeconds;
}

}  // namespace bench
