// The FTP transfer task against pyftpdlib on 127.0.0.1.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "testsupport/ftppeer.h"
#include "testsupport/loopback.h"
#include "update/tests/transfertestsupport.h"
#include "update/transfer/nyraftptransfer.h"

using namespace transfertest;

namespace {

using namespace std::chrono_literals;
using testsupport::FtpPeer;
using testsupport::listenOnLoopback;
using testsupport::LoopbackServer;

std::string patterned(size_t size, int seed) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = char((i * 131 + size_t(seed) * 7) % 251);
  return data;
}

// A listener on 127.0.0.1 that never accepts: the kernel completes the
// connection, and the server never says a word.
class SilentServer {
 public:
  int port() const { return m_server.port(); }

 private:
  LoopbackServer m_server{[](LoopbackServer&) {}};
};

// An FTP server on 127.0.0.1 for endings a real server does not give: it
// logs anyone in and answers each RETR with data, then with one ending from
// its list: a 226, a 426 (no completion), or the control connection closed.
class ScriptedFtpServer {
 public:
  enum Ending { kComplete, kAborted, kDropControl };

  ScriptedFtpServer(std::string data, std::vector<Ending> endings)
      : m_data(std::move(data)), m_endings(std::move(endings)) {}
  int port() const { return m_server.port(); }
  // The commands received, once the server has ended.
  std::vector<std::string> commands() {
    m_server.stop();
    return m_commands;
  }

 private:
  bool ready(int fd) const { return m_server.ready(fd); }
  static void say(int fd, const std::string& text) {
    ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  }
  void serve() {
    if (!ready(m_server.listener())) return;
    const int control = ::accept(m_server.listener(), nullptr, nullptr);
    say(control, "220 ready\r\n");
    std::string pending;
    int dataListener = -1;
    size_t retrievals = 0;
    char buffer[512];
    while (ready(control)) {
      const ssize_t got = ::recv(control, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      pending.append(buffer, size_t(got));
      for (size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 2);
        m_commands.push_back(line.substr(0, line.find(' ')));
        const std::string verb = m_commands.back();
        if (verb == "USER") {
          say(control, "331 password please\r\n");
        } else if (verb == "PASS") {
          say(control, "230 in\r\n");
        } else if (verb == "TYPE") {
          say(control, "200 binary\r\n");
        } else if (verb == "PASV") {
          if (dataListener >= 0) ::close(dataListener);
          int dataPort = 0;
          dataListener = listenOnLoopback(dataPort);
          say(control, "227 Entering Passive Mode (127,0,0,1," + std::to_string(dataPort / 256) +
                           "," + std::to_string(dataPort % 256) + ")\r\n");
        } else if (verb == "RETR") {
          const Ending ending = retrievals < m_endings.size() ? m_endings[retrievals] : kComplete;
          ++retrievals;
          if (!retrieve(control, dataListener, ending)) {
            ::close(dataListener);
            ::close(control);
            return;
          }
        }
      }
    }
    if (dataListener >= 0) ::close(dataListener);
    ::close(control);
  }
  // False when the control connection was dropped.
  bool retrieve(int control, int dataListener, Ending ending) {
    if (!ready(dataListener)) return false;
    const int data = ::accept(dataListener, nullptr, nullptr);
    say(control, "150 sending\r\n");
    say(data, ending == kComplete ? m_data : m_data.substr(0, m_data.size() / 2));
    ::close(data);
    if (ending == kDropControl) return false;
    std::this_thread::sleep_for(100ms);
    say(control, ending == kComplete ? "226 done\r\n" : "426 aborted\r\n");
    return true;
  }

  std::string m_data;
  std::vector<Ending> m_endings;
  std::vector<std::string> m_commands;
  LoopbackServer m_server{[this](LoopbackServer&) { serve(); }};
};

class FtpTransfer : public PackageFixture {
 protected:
  void SetUp() override {
    useFtpLogin();
    PackageFixture::SetUp();
    m_served = m_root / "served";
    fs::create_directories(m_served);
  }

  static std::string ftpSource(int port, const std::string& path = "") {
    return "ftp://127.0.0.1:" + std::to_string(port) + path;
  }
  void serve(const std::string& path, const std::string& data) { writeText(m_served / path, data); }
  NyraFetchResult fetch(NyraTransferTask* task, const std::string& name, const std::string& data) {
    return task->run(target(resource(name, data)));
  }
  // Asks for a stop from another thread once a report of the code arrived
  // (or after a while when code is 0), as a host's cancel.
  std::thread stopLater(int code, bool byWorker) {
    return std::thread([this, code, byWorker] {
      for (int i = 0; i < 10000 && code != 0 && m_monitor.find(code).code != code; ++i)
        std::this_thread::sleep_for(2ms);
      if (code == 0) std::this_thread::sleep_for(1500ms);
      if (byWorker)
        m_worker.m_stop = true;
      else
        m_run->m_cancelCounter = 1;
    });
  }
  size_t countReports(int code, int value) const {
    size_t count = 0;
    for (const Report& r : m_monitor.reports()) count += r.code == code && r.value == value;
    return count;
  }

  fs::path m_served;
};

TEST_F(FtpTransfer, SeveralFilesThroughOneTaskAndOneLogin) {
  const std::pair<std::string, std::string> files[] = {
      {"data\\a.bin", patterned(300 * 1024 + 7, 1)}, {"b.txt", "second"}, {"empty.bin", ""}};
  serve("data/a.bin", files[0].second);
  serve("b.txt", files[1].second);
  serve("empty.bin", "");
  FtpPeer peer(m_served, kFtpUser, kFtpPassword);
  ASSERT_GT(peer.port(), 0);
  NyraTransferTask* task = addSource(ftpSource(peer.port()));
  ASSERT_NE(task, nullptr);
  EXPECT_STREQ(task->schemeName(), "FTP");

  for (const auto& [name, data] : files) {
    SCOPED_TRACE(name);
    const size_t before = m_monitor.reports().size();
    ASSERT_EQ(fetch(task, name, data), kFetchDone);
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    EXPECT_TRUE(readText(inTransfer(path)) == data);
    const auto reports = m_monitor.reports();
    ASSERT_GT(reports.size(), before);
    EXPECT_EQ(reports.back().code, 7);
    EXPECT_EQ(reports.back().text, "end FTP transfer");
    EXPECT_EQ(reports.back().value, int(data.size()));
    // Progress starts again from 0 in every run: the values count down to
    // 0 and the text is the share already received.
    int lastValue = int(data.size());
    for (size_t i = before; i < reports.size(); ++i) {
      if (reports[i].code != 4) continue;
      EXPECT_LT(reports[i].value, lastValue);
      lastValue = reports[i].value;
      const int64_t received = int64_t(data.size()) - reports[i].value;
      EXPECT_EQ(reports[i].text,
                std::to_string(received * 100 / int64_t(data.size())) + "% transferred");
    }
    EXPECT_EQ(lastValue, 0);
  }
  EXPECT_TRUE(task->usable());
  EXPECT_EQ(m_monitor.find(3).text, "begin FTP transfer");
  EXPECT_EQ(m_monitor.find(3).value, int(files[0].second.size()));
  // One control connection for all files, one data connection per file.
  EXPECT_EQ(countReports(27, peer.port()), 1u);
  size_t connecting = 0;
  for (const Report& r : m_monitor.reports()) {
    connecting += r.code == 27;
    EXPECT_EQ(r.text.find(kFtpPassword), std::string::npos);
    EXPECT_EQ(r.text.find(kFtpUser), std::string::npos);
  }
  EXPECT_EQ(connecting, 4u);
  EXPECT_EQ(m_monitor.find(27).text, "127.0.0.1");
}

// The metamap archive is fetched without a declared size: its progress counts
// the bytes received and never reports a negative remainder.
TEST_F(FtpTransfer, AFileOfUnknownSizeReportsTheBytesReceived) {
  const std::string data = patterned(5000, 5);
  serve("pkg.mmz", data);
  FtpPeer peer(m_served, kFtpUser, kFtpPassword);
  ASSERT_GT(peer.port(), 0);
  NyraResource* entry = m_map->addResource("pkg.mmz", "*", "1");
  ASSERT_EQ(addSource(ftpSource(peer.port()))->run(target(entry)), kFetchDone);
  EXPECT_TRUE(readText(inTransfer("pkg.mmz")) == data);
  int64_t received = 0;
  for (const Report& r : m_monitor.reports()) {
    if (r.code != 4) continue;
    EXPECT_EQ(r.value, 0);
    const int64_t now = std::atoll(r.text.c_str());
    EXPECT_GT(now, received);
    EXPECT_EQ(r.text, std::to_string(now) + " bytes transferred");
    received = now;
  }
  EXPECT_EQ(received, int64_t(data.size()));
}

TEST_F(FtpTransfer, AFileTheServerRefusesFailsThisSource) {
  FtpPeer peer(m_served, kFtpUser, kFtpPassword);
  ASSERT_GT(peer.port(), 0);
  NyraTransferTask* task = addSource(ftpSource(peer.port(), "/pkg"));
  EXPECT_EQ(fetch(task, "missing.bin", "abc"), kFetchSourceFailed);
  EXPECT_FALSE(fs::exists(inTransfer("missing.bin")));
  EXPECT_FALSE(task->usable());
  EXPECT_EQ(fetch(task, "other.bin", "abc"), kFetchNotAvailable);
}

TEST_F(FtpTransfer, UnreachableServersAndRefusedLoginsMakeTheSourceUnreachable) {
  FtpPeer peer(m_served, kFtpUser, "another-password");
  ASSERT_GT(peer.port(), 0);
  serve("a.bin", "abc");
  serve("b.bin", "abc");
  int closedPort = 0;
  {
    SilentServer gone;
    closedPort = gone.port();
  }
  const std::pair<int, std::string> cases[] = {{peer.port(), "a.bin"}, {closedPort, "b.bin"}};
  for (const auto& [port, name] : cases) {
    SCOPED_TRACE(port);
    NyraTransferTask* task = addSource(ftpSource(port));
    EXPECT_EQ(fetch(task, name, "abc"), kFetchUnreachable);
    EXPECT_FALSE(task->usable());
    EXPECT_FALSE(fs::exists(inTransfer(name)));
  }
}

TEST_F(FtpTransfer, ACancelMidTransferDeletesThePartialFile) {
  const std::string big = patterned(64 * 1024 * 1024, 2);
  serve("big.bin", big);
  FtpPeer peer(m_served, kFtpUser, kFtpPassword);
  ASSERT_GT(peer.port(), 0);
  NyraTransferTask* task = addSource(ftpSource(peer.port()));
  std::thread canceler = stopLater(4, false);
  EXPECT_EQ(fetch(task, "big.bin", big), kFetchCanceled);
  canceler.join();
  EXPECT_FALSE(fs::exists(inTransfer("big.bin")));
  EXPECT_EQ(countReports(7, int(big.size())), 0u);
}

// A server that never greets holds the run until a cancel of the map or a
// stop request of the worker (which no hook of the client sees).
TEST_F(FtpTransfer, ACancelOrStopWhileTheServerNeverGreetsEndsTheRun) {
  SilentServer server;
  ASSERT_GT(server.port(), 0);
  for (const bool byWorker : {false, true}) {
    SCOPED_TRACE(byWorker ? "worker stop" : "cancel");
    m_run->m_cancelCounter = 0;
    m_worker.m_stop = false;
    const std::string name = byWorker ? "s1.bin" : "s2.bin";
    NyraTransferTask* task = addSource(ftpSource(server.port(), byWorker ? "/w" : "/c"));
    std::thread stopper = stopLater(0, byWorker);
    EXPECT_EQ(fetch(task, name, "abc"), kFetchCanceled);
    stopper.join();
    EXPECT_FALSE(fs::exists(inTransfer(name)));
    EXPECT_FALSE(task->usable());
  }
}

// Runs on one task take turns; each file arrives whole.
TEST_F(FtpTransfer, WorkerThreadsShareOneTask) {
  FtpPeer peer(m_served, kFtpUser, kFtpPassword);
  ASSERT_GT(peer.port(), 0);
  std::vector<std::string> names;
  std::vector<NyraTarget*> targets;
  for (int i = 0; i < 4; ++i) {
    names.push_back("t" + std::to_string(i) + ".bin");
    serve(names.back(), patterned(20000 + size_t(i), i));
    targets.push_back(target(resource(names.back(), patterned(20000 + size_t(i), i))));
  }
  NyraTransferTask* task = addSource(ftpSource(peer.port()));
  std::vector<NyraFetchResult> results(targets.size(), kFetchSystemError);
  std::vector<std::thread> workers;
  for (size_t i = 0; i < targets.size(); ++i)
    workers.emplace_back([&, i] { results[i] = task->run(targets[i]); });
  for (std::thread& t : workers) t.join();
  for (size_t i = 0; i < targets.size(); ++i) {
    EXPECT_EQ(results[i], kFetchDone) << names[i];
    EXPECT_TRUE(readText(inTransfer(names[i])) == patterned(20000 + i, int(i))) << names[i];
  }
  EXPECT_EQ(countReports(27, peer.port()), 1u);
}

TEST_F(FtpTransfer, NamesAreCheckedBeforeAnythingIsSent) {
  SilentServer server;
  NyraTransferTask* task = addSource(ftpSource(server.port()));
  EXPECT_EQ(fetch(task, "..\\..\\outside.bin", "abc"), kFetchSourceFailed);
  EXPECT_EQ(nyraErrorNumber(), NyraError::kInvalid);
  EXPECT_TRUE(task->usable());
  EXPECT_TRUE(m_monitor.reports().empty());
  // A name that leaves no room in the server's path fails the source.
  EXPECT_EQ(fetch(task, std::string(259, 'n'), "abc"), kFetchSourceFailed);
  EXPECT_FALSE(task->usable());
  EXPECT_TRUE(m_monitor.reports().empty());
}

// The process may write files of 1 KiB at most: every write past that fails,
// as on a full disk. The file is not taken, the control is stopped, and the
// next run logs in again.
TEST_F(FtpTransfer, AFailedWriteIsALocalFileErrorAndTheNextRunLogsInAgain) {
  serve("full.bin", patterned(64 * 1024, 3));
  serve("ok.bin", "fine");
  FtpPeer peer(m_served, kFtpUser, kFtpPassword);
  ASSERT_GT(peer.port(), 0);
  NyraTransferTask* task = addSource(ftpSource(peer.port()));
  rlimit unlimited;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
  rlimit small = unlimited;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const NyraFetchResult result = fetch(task, "full.bin", patterned(64 * 1024, 3));
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
  EXPECT_EQ(result, kFetchLocalFileError);
  EXPECT_EQ(nyraErrorNumber(), EFBIG);
  EXPECT_FALSE(fs::exists(inTransfer("full.bin")));
  EXPECT_TRUE(task->usable());
  EXPECT_EQ(fetch(task, "ok.bin", "fine"), kFetchDone);
  EXPECT_EQ(readText(inTransfer("ok.bin")), "fine");
  EXPECT_EQ(countReports(27, peer.port()), 2u);
}

// A transfer that ends without completion leaves the login for the next file;
// a control connection lost during the data fails the source. Neither keeps
// the partial file.
TEST_F(FtpTransfer, IncompleteTransfersAreNeverTakenAsFetched) {
  const std::string data = patterned(40000, 4);
  ScriptedFtpServer server(data, {ScriptedFtpServer::kAborted, ScriptedFtpServer::kComplete,
                                  ScriptedFtpServer::kDropControl});
  ASSERT_GT(server.port(), 0);
  NyraTransferTask* task = addSource(ftpSource(server.port(), "/pkg"));
  EXPECT_EQ(fetch(task, "aborted.bin", data), kFetchSystemError);
  EXPECT_FALSE(fs::exists(inTransfer("aborted.bin")));
  EXPECT_TRUE(task->usable());
  EXPECT_EQ(fetch(task, "whole.bin", data), kFetchDone);
  EXPECT_TRUE(readText(inTransfer("whole.bin")) == data);
  EXPECT_EQ(fetch(task, "dropped.bin", data), kFetchSystemError);
  EXPECT_FALSE(fs::exists(inTransfer("dropped.bin")));
  EXPECT_FALSE(task->usable());
  const std::vector<std::string> commands = server.commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "USER"), 1);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "RETR"), 3);
}

}  // namespace
