// Retrieval of a 64 MiB file from pyftpdlib on 127.0.0.1 by the FTP client
// (logged in once, one passive data connection per file) against curl on the
// same file and server. The ratio counter is our time over curl's, the two
// interleaved by wall time.

#include <benchmark/benchmark.h>

#include "bench/transferbench.h"

#include <ace/Init_ACE.h>
#include <ace/Reactor.h>
#include <ace/Select_Reactor.h>

#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testsupport/ftppeer.h"
#include "update/ftpclient/ftpsession.h"

namespace {

namespace fs = std::filesystem;

// 64 MiB.
constexpr size_t kFileSize = size_t(64) << 20;
const char* const kUser = "bench";
const char* const kPassword = "bench-login";

// Counts the bytes of each retrieval and wakes the benchmark at its end.
class CountingSession : public FtpSession {
 public:
  CountingSession(const NyraAddress& address, ACE_Reactor* reactor)
      : FtpSession(address, reactor) {}
  ~CountingSession() override { cancel(); }

  bool onBeginTransfer(int) override { return true; }
  // The count is guarded by m_lock because retrieve() resets and reads it.
  bool onData(const void*, int count) override {
    std::lock_guard guard(m_lock);
    m_received += size_t(count);
    return true;
  }
  // A transfer counts as good only when it ends with result 0. An error also ends the wait, as a
  // failure.
  bool onEndTransfer(int result, int) override { return finish(result == 0); }
  void onError(int, int) override { finish(false); }

  // The byte count of one retrieval; 0 when it failed.
  size_t retrieve(const char* path) {
    // The counters are reset under the lock, which is then released before startTransfer, so
    // callbacks that take the lock can run while the transfer starts.
    std::unique_lock guard(m_lock);
    m_received = 0;
    m_done = false;
    guard.unlock();
    if (startTransfer(path) != 0) return 0;
    guard.lock();
    // The wait is at most 60 seconds. On a timeout m_done stays false and 0 is returned.
    m_changed.wait_for(guard, std::chrono::seconds(60), [&] { return m_done; });
    return m_done && m_ok ? m_received : 0;
  }

 private:
  bool finish(bool ok) {
    std::lock_guard guard(m_lock);
    m_ok = ok;
    m_done = true;
    m_changed.notify_all();
    return true;
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  size_t m_received = 0;
  bool m_done = false;
  bool m_ok = false;
};

struct Server {
  Server() {
    ACE::init();
    // The data lives in /dev/shm. If mkdtemp fails, root stays empty and no peer is made, so
    // port() is 0 and the benchmark skips.
    std::string pattern = "/dev/shm/nyra_ftp_bench.XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    root = pattern;
    writeFile();
    peer = std::make_unique<testsupport::FtpPeer>(root, kUser, kPassword);
  }
  ~Server() {
    peer.reset();
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  // Seed 11 makes the file the same on every run. A failed write shows up as a byte-count mismatch
  // in the retrieval.
  void writeFile() const { bench::writeNoiseFile((root / "big.bin").string(), kFileSize, 11); }
  int port() const { return peer ? peer->port() : 0; }

  fs::path root;
  std::unique_ptr<testsupport::FtpPeer> peer;
};

// The server is built on first use and shared by all rounds. It is removed at exit.
Server& server() {
  static Server instance;
  return instance;
}

void BM_FtpClientVsCurl(benchmark::State& state) {
  if (server().port() <= 0) {
    state.SkipWithError("no FTP server");
    return;
  }
  // The `true` argument makes the reactor delete the select reactor it is given.
  ACE_Reactor reactor(new ACE_Select_Reactor, true);
  const NyraAddress address(("ftp://127.0.0.1:" + std::to_string(server().port())).c_str());
  CountingSession session(address, &reactor);
  session.setUser(kUser);
  session.setPassword(kPassword);
  const std::string login = std::string(kUser) + ":" + kPassword;
  const std::string url = "ftp://127.0.0.1:" + std::to_string(server().port()) + "/big.bin";
  // Wall time is used because curl runs in another process and both sides wait on the server.
  bench::compareInterleaved(
      state, "ratio_to_curl",
      [&] {
        if (session.retrieve("/big.bin") != kFileSize) state.SkipWithError("the retrieval failed");
      },
      [&] {
        // curl discards the bytes, just as CountingSession only counts them.
        if (!bench::runProgram({"curl", "-s", "-o", "/dev/null", "--user", login, url}))
          state.SkipWithError("curl failed");
      },
      bench::wallSeconds);
  // Bytes are counted once per iteration, for the subject's retrieval only.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

// Four iterations in each of three rounds.
BENCHMARK(BM_FtpClientVsCurl)
    ->Iterations(4)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Apply(bench::rounds);

}  // namespace

BENCHMARK_MAIN();
