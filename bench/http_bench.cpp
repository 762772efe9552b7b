// The HTTP transfer of a 64 MiB resource from nginx on 127.0.0.1 into the
// transfer folder, as a fetch runs it, against curl fetching the same file.
// The ratio counter is our time over curl's (goal: at most 1.5).

#include "bench/transferbench.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "testsupport/nginxpeer.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kFileSize = size_t(64) << 20;

// nginx serving one large file, and a package whose one resource lies in
// that source, all in /dev/shm.
struct Package {
  Package() {
    std::string pattern = "/dev/shm/nyra_http_bench.XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    root = pattern;
    fs::create_directories(root / "www");
    if (!bench::writeNoiseFile((root / "www" / "big.bin").string(), kFileSize, 7) ||
        !nginx.start(root / "nginx", root / "www"))
      return;
    local.make(root / "local", "http://127.0.0.1:" + std::to_string(nginx.port()) + "/", kFileSize);
  }
  ~Package() {
    local.task.reset();
    nginx.stop();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  fs::path root;
  testsupport::NginxPeer nginx;
  bench::TransferPackage local;
};

Package& package() {
  static Package instance;
  return instance;
}

void BM_NyraHttpFetchVsCurl(benchmark::State& state) {
  Package& p = package();
  if (p.nginx.port() == 0) {
    state.SkipWithError("no nginx");
    return;
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(p.nginx.port()) + "/big.bin";
  const fs::path copy = p.root / "curl.bin";
  bench::compareFetches(state, p.local, kFileSize, "ratio_to_curl", copy, [&] {
    return bench::runProgram({"curl", "-s", "-o", copy.string(), url});
  });
}

BENCHMARK(BM_NyraHttpFetchVsCurl)
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::rounds);

}  // namespace

BENCHMARK_MAIN();
