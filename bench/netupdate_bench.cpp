// Whole update runs over the network, as a host drives them: libqxnyra.so,
// loaded by name, with a progress callback that does nothing, brings an
// install folder that lacks one 64 MiB file up to date from nginx (HTTP) and
// from pyftpdlib (FTP) on 127.0.0.1: the metamap fetched and checked, the
// file fetched, verified and moved into place. The reference is curl fetching
// the same file from the same server. Goal: at most 1.5 times curl's time.
//
// Each iteration is one round, the order of ours and curl's alternating; the
// counters are our time over curl's, minimum, median and maximum over the
// rounds, by wall time (both wait on the peer, curl in a process of its own).
// Everything lies in /dev/shm.

#include <benchmark/benchmark.h>

#include <ace/Init_ACE.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchsupport.h"
#include "bench/transferbench.h"
#include "testsupport/ftppeer.h"
#include "testsupport/nginxpeer.h"
#include "tools/mmzfixture/metamapsigner.h"
#include "update/md5context.h"
#include "update/qxnyra.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kFileSize = size_t(64) << 20;
constexpr const char* kUser = "bencher";
constexpr const char* kPassword = "bench-word";

// The exports a host needs for one synchronous update.
struct Library {
  Library() {
    handle = dlopen(QXNYRA_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    bind("QXNyra_Initialize", initialize);
    bind("QXNyra_Destroy", destroy);
    bind("QXNyra_SetPackageName", setPackageName);
    bind("QXNyra_SetPackageVersion", setPackageVersion);
    bind("QXNyra_SetLocalRootPath", setLocalRootPath);
    bind("QXNyra_SetSourceURI", setSourceUri);
    bind("QXNyra_SetProgressMonitorCallback", setCallback);
    bind("QXNyra_UpdatePackageSync", updateSync);
  }
  template <typename Function>
  void bind(const char* name, Function& slot) {
    slot = reinterpret_cast<Function>(dlsym(handle, name));
    ready = ready && slot != nullptr;
  }

  void* handle = nullptr;
  bool ready = true;
  int (*initialize)() = nullptr;
  int (*destroy)() = nullptr;
  int (*setPackageName)(const char*) = nullptr;
  int (*setPackageVersion)(const char*) = nullptr;
  int (*setLocalRootPath)(const char*) = nullptr;
  int (*setSourceUri)(const char*) = nullptr;
  int (*setCallback)(NyraProgressCallback, int) = nullptr;
  int (*updateSync)(int) = nullptr;
};

unsigned char ignoreReport(int, const char*, int*, int*, char*, const char*) {
  return 1;
}

// One 64 MiB file and the signed metamap that lists it, served by nginx and
// by pyftpdlib from the same folder.
struct Package {
  Package() {
    std::string pattern = "/dev/shm/nyra_netupdate_bench.XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    root = pattern;
    const fs::path pkg = root / "served" / "pkg";
    fs::create_directories(pkg);
    if (!bench::writeNoiseFile((pkg / "big.bin").string(), kFileSize, 29)) return;
    const std::string data = std::string(VENDRAK_SOURCE_DIR) + "/update/tests/data/";
    fs::copy_file(data + "nyrademo.ElG", root / "nyrademo.ElG");
    setenv("QXNYRA_KEY_DIR", root.c_str(), 1);
    setenv("QXNYRA_FTP_USER", kUser, 1);
    setenv("QXNYRA_FTP_PASSWORD", kPassword, 1);
    if (!nginx.start(root / "nginx", root / "served")) return;
    ftp = std::make_unique<testsupport::FtpPeer>(root / "served", kUser, kPassword);
    if (ftp->port() == 0) return;
    const std::string bigDigest = bench::md5Of(pkg / "big.bin");
    for (const char* kind : {"http", "ftp"}) {
      const fs::path folder = pkg / kind;
      fs::create_directories(folder);
      fs::create_hard_link(pkg / "big.bin", folder / "big.bin");
      const std::string text =
          "<?nyra version=\"1.0\"?>\nplatform win = \"Win32\";\n"
          "locator main { source \"" +
          address(kind) + "\" }\nwin package nyrademo[1.0] { locator main }\n" +
          "resource big.bin { size " + std::to_string(kFileSize) + ", md5 " + bigDigest + " }\n";
      const auto signedText =
          mmzfixture::signMetamap(text, "nyrademo", "ElGamal", (data + "nyrademo.ElG.key").c_str());
      if (!signedText) return;
      std::ofstream(folder / "nyrademo.mmz", std::ios::binary)
          << mmzfixture::storedZip("nyrademo.mmm", *signedText);
    }
    ready = true;
  }
  ~Package() {
    ftp.reset();
    nginx.stop();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // The source of a kind's package: its own folder, with its own metamap.
  std::string address(const std::string& kind) const {
    return kind == "http" ? "http://127.0.0.1:" + std::to_string(nginx.port()) + "/pkg/http"
                          : "ftp://127.0.0.1:" + std::to_string(ftp->port()) + "/pkg/ftp";
  }
  std::string curlUrl(const std::string& kind) const {
    return kind == "http" ? address(kind) + "/big.bin"
                          : "ftp://" + std::string(kUser) + ":" + kPassword +
                                "@127.0.0.1:" + std::to_string(ftp->port()) + "/pkg/ftp/big.bin";
  }

  fs::path root;
  testsupport::NginxPeer nginx;
  std::unique_ptr<testsupport::FtpPeer> ftp;
  bool ready = false;
};

Package& package() {
  static Package instance;
  return instance;
}

// A host's whole update of an install folder without the file: true when it
// succeeded.
bool updateFrom(Library& library, const std::string& source, const fs::path& install) {
  if (library.initialize() != 1) return false;
  library.setCallback(ignoreReport, 0);
  library.setPackageName("nyrademo");
  library.setPackageVersion("1.0");
  library.setLocalRootPath((install.string() + "/").c_str());
  library.setSourceUri(source.c_str());
  const int result = library.updateSync(0);
  library.destroy();
  return result == 1;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void compareRuns(benchmark::State& state, const std::string& kind) {
  ACE::init();
  Package& p = package();
  static Library library;
  if (!p.ready || !library.ready) {
    state.SkipWithError("no peers or no library");
    return;
  }
  const fs::path install = p.root / "install";
  const fs::path copy = p.root / "curl.bin";
  std::vector<double> ratios;
  bool oursFirst = true;
  for (auto _ : state) {
    std::error_code ignored;
    fs::remove_all(install, ignored);
    fs::create_directories(install);
    fs::remove(copy, ignored);
    double ours = 0, curl = 0;
    auto runOurs = [&] {
      const auto start = std::chrono::steady_clock::now();
      if (!updateFrom(library, p.address(kind), install)) state.SkipWithError("the update failed");
      ours = bench::seconds(start);
    };
    auto runCurl = [&] {
      const auto start = std::chrono::steady_clock::now();
      if (!bench::runProgram({"curl", "-s", "-o", copy.string(), p.curlUrl(kind)}))
        state.SkipWithError("curl failed");
      curl = bench::seconds(start);
    };
    if (oursFirst) {
      runOurs();
      runCurl();
    } else {
      runCurl();
      runOurs();
    }
    oursFirst = !oursFirst;
    state.SetIterationTime(ours);
    ratios.push_back(ours / curl);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
  if (ratios.empty()) return;
  state.counters["ratio_to_curl_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_to_curl_median"] = median(ratios);
  state.counters["ratio_to_curl_max"] = *std::max_element(ratios.begin(), ratios.end());
}

void BM_HttpUpdateRunVsCurl(benchmark::State& state) {
  compareRuns(state, "http");
}

void BM_FtpUpdateRunVsCurl(benchmark::State& state) {
  compareRuns(state, "ftp");
}

BENCHMARK(BM_HttpUpdateRunVsCurl)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FtpUpdateRunVsCurl)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
