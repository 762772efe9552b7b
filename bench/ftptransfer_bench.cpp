// The FTP transfer of a 64 MiB resource from pyftpdlib on 127.0.0.1 into the
// transfer folder, as a fetch runs it, against curl fetching the same file
// into the same kind of folder. The ratio counter is our time over curl's.

#include <benchmark/benchmark.h>

#include "bench/benchsupport.h"

#include <ace/Init_ACE.h>

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/os/files.h"
#include "update/nyramanager.h"
#include "update/nyramap.h"
#include "update/nyratarget.h"
#include "update/tests/peers/ftppeer.h"

namespace {

using bench::seconds;

namespace fs = std::filesystem;

constexpr size_t kFileSize = size_t(64) << 20;
const char *const kUser = "bench";
const char *const kPassword = "bench-login";
double g_curlSeconds = 0;

// pyftpdlib serving one large file, and a package whose one resource lies in
// that source, all in /dev/shm.
struct Package {
  Package() {
    ACE::init();
    // The FTP client takes its login from these settings.
    setenv("QXNYRA_FTP_USER", kUser, 1);
    setenv("QXNYRA_FTP_PASSWORD", kPassword, 1);
    std::string pattern = "/dev/shm/nyra_ftptransfer_bench.XXXXXX";
    if (!mkdtemp(pattern.data()))
      return;
    root = pattern;
    fs::create_directories(root / "served");
    fs::create_directories(root / "local");
    if (!bench::writeNoiseFile((root / "served" / "big.bin").string(), kFileSize, 13))
      return;
    peer = std::make_unique<FtpPeer>(root / "served", kUser, kPassword);
    if (peer->port() <= 0)
      return;
    manager.setLocalRootPath((root / "local").string().append("/").c_str());
    manager.ensureMap();
    NyraMap *map = manager.map();
    NyraPlatform *platform = map->addPlatform("Win32", "w");
    map->addPackage("pkg", platform, "1");
    NyraResource *entry = map->addResource("big.bin", "*", "1");
    entry->size = uint32_t(kFileSize);
    const std::string address = "ftp://127.0.0.1:" + std::to_string(peer->port()) + "/";
    NyraLocatorPlatform *link = map->linkLocatorPlatform(platform, map->addUri(address.c_str()), "");
    task.reset(createTransferTask(link, false, false));
    target = ensureTarget(&manager, entry);
  }
  ~Package() {
    task.reset();
    peer.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  fs::path root;
  std::unique_ptr<FtpPeer> peer;
  NyraManager manager;
  std::unique_ptr<NyraTransferTask> task;
  NyraTarget *target = nullptr;
};

Package &package() {
  static Package instance;
  return instance;
}

bool runCurl(const std::string &url, const std::string &output) {
  const std::string login = std::string(kUser) + ":" + kPassword;
  const char *argv[] = {"curl", "-s", "--user", login.c_str(), "-o", output.c_str(), url.c_str(),
                        nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
    return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Curl(benchmark::State &state) {
  Package &p = package();
  if (!p.task) {
    state.SkipWithError("no FTP server");
    return;
  }
  const std::string url = "ftp://127.0.0.1:" + std::to_string(p.peer->port()) + "/big.bin";
  const fs::path copy = p.root / "curl.bin";
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!runCurl(url, copy.string()))
      state.SkipWithError("curl failed");
    total += seconds(start);
    fs::remove(copy);
  }
  g_curlSeconds = total / double(state.iterations());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

// The first run logs in; later ones reuse the control connection.
void BM_NyraFtpFetch(benchmark::State &state) {
  Package &p = package();
  if (!p.task || !p.target) {
    state.SkipWithError("no package");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (p.task->run(p.target) != kFetchDone)
      state.SkipWithError("the fetch failed");
    total += seconds(start);
    os::removeFile(p.target->transferPath());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
  if (g_curlSeconds > 0)
    state.counters["ratio_to_curl"] = total / double(state.iterations()) / g_curlSeconds;
}

BENCHMARK(BM_Curl)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NyraFtpFetch)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
