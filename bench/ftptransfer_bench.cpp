// The FTP transfer of a 64 MiB resource from pyftpdlib on 127.0.0.1 into the
// transfer folder, as a fetch runs it, against curl fetching the same file
// into the same kind of folder. The ratio counter is our time over curl's
// (goal: at most 1.5), the two interleaved by wall time.

#include "bench/transferbench.h"

#include <ace/Init_ACE.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "testsupport/ftppeer.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kFileSize = size_t(64) << 20;
const char* const kUser = "bench";
const char* const kPassword = "bench-login";

// pyftpdlib serving one large file, and a package whose one resource lies in
// that source, all in /dev/shm.
struct Package {
  Package() {
    ACE::init();
    // The FTP client takes its login from these settings.
    setenv("QXNYRA_FTP_USER", kUser, 1);
    setenv("QXNYRA_FTP_PASSWORD", kPassword, 1);
    std::string pattern = "/dev/shm/nyra_ftptransfer_bench.XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    root = pattern;
    fs::create_directories(root / "served");
    if (!bench::writeNoiseFile((root / "served" / "big.bin").string(), kFileSize, 13)) return;
    peer = std::make_unique<testsupport::FtpPeer>(root / "served", kUser, kPassword);
    if (peer->port() <= 0) return;
    local.make(root / "local", "ftp://127.0.0.1:" + std::to_string(peer->port()) + "/", kFileSize);
  }
  ~Package() {
    local.task.reset();
    peer.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  fs::path root;
  std::unique_ptr<testsupport::FtpPeer> peer;
  bench::TransferPackage local;
};

Package& package() {
  static Package instance;
  return instance;
}

// The first fetch logs in; later ones reuse the control connection.
void BM_NyraFtpFetchVsCurl(benchmark::State& state) {
  Package& p = package();
  if (!p.peer || p.peer->port() <= 0) {
    state.SkipWithError("no FTP server");
    return;
  }
  const std::string url = "ftp://127.0.0.1:" + std::to_string(p.peer->port()) + "/big.bin";
  const std::string login = std::string(kUser) + ":" + kPassword;
  const fs::path copy = p.root / "curl.bin";
  bench::compareFetches(state, p.local, kFileSize, "ratio_to_curl", copy, [&] {
    return bench::runProgram({"curl", "-s", "--user", login, "-o", copy.string(), url});
  });
}

BENCHMARK(BM_NyraFtpFetchVsCurl)
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::rounds);

}  // namespace

BENCHMARK_MAIN();
