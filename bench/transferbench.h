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
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "platform/os/files.h"
#include "update/md5context.h"
#include "update/model/nyramap.h"
#include "update/model/nyratarget.h"
#include "update/nyramanager.h"
#include "update/transfer/nyratransfertask.h"

namespace bench {

// The MD5 text of a whole file, as a metamap lists it.
inline std::string md5Of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Md5Context md5;
  md5.update(data.data(), data.size());
  char text[Md5Context::kTextLength + 1];
  Md5Context::toText(md5.final(), text);
  return text;
}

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

// Fetches the package's resource into the transfer folder and runs the reference
// tool by `reference`, interleaved and by wall time (the tool runs in a process
// of its own and both may wait on a peer). Each side removes what it wrote
// within its own time. The counter `ratioName` is our time over the tool's.
template <class Reference>
void compareFetches(benchmark::State& state, TransferPackage& package, size_t bytes,
                    const char* ratioName, const std::filesystem::path& output,
                    Reference reference) {
  if (!package.task || !package.target) {
    state.SkipWithError("no package");
    return;
  }
  compareInterleaved(
      state, ratioName,
      [&] {
        if (package.task->run(package.target) != kFetchDone)
          state.SkipWithError("the fetch failed");
        os::removeFile(package.target->transferPath());
      },
      [&] {
        if (!reference()) state.SkipWithError("the reference tool failed");
        std::filesystem::remove(output);
      },
      wallSeconds);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

}  // namespace bench
