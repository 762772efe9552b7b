// The HTTP transfer task against nginx and against a scripted server for the
// answers nginx never gives.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>

#include "testsupport/loopback.h"
#include "testsupport/nginxpeer.h"
#include "update/tests/transfertestsupport.h"
#include "update/transfer/nyrahttptransfer.h"

using namespace transfertest;

namespace {

using namespace std::chrono_literals;
using testsupport::LoopbackServer;

// Serves one connection on 127.0.0.1: reads the request, sends the parts of
// the answer with a pause between them, then closes, or holds the
// connection open until the test ends.
class ScriptedServer {
 public:
  // Takes the answer's parts in the order they are sent. With holdOpen set, serve() keeps the
  // socket open after the last part until stop() is called, so the client sees a silent peer
  // rather than a close.
  explicit ScriptedServer(std::vector<std::string> parts, bool holdOpen = false)
      : m_parts(std::move(parts)), m_holdOpen(holdOpen) {}
  uint16_t port() const { return uint16_t(m_server.port()); }
  // What the client sent, once the answer has been sent.
  std::string request() {
    // Stopping the server first is what ends the hold-open wait in serve(), which polls
    // stopping().
    m_server.stop();
    return m_request;
  }

 private:
  bool ready(int fd) const { return m_server.ready(fd); }
  // Runs on the loopback server's behalf. It gives up without accepting if the listener never
  // becomes ready, so a client that never connects leaves m_request empty.
  void serve() {
    if (!ready(m_server.listener())) return;
    const int fd = ::accept(m_server.listener(), nullptr, nullptr);
    char buffer[1024];
    // Reads until the blank line that ends the request header, until 8192 bytes have arrived, or
    // until the socket stops being ready. The size cap keeps a request with no end from growing
    // the buffer without bound.
    while (m_request.find("\r\n\r\n") == std::string::npos && m_request.size() < 8192 &&
           ready(fd)) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      // Zero means the client closed and a negative value means an error; either way the answer is
      // still sent.
      if (got <= 0) break;
      m_request.append(buffer, size_t(got));
    }
    // The pause comes only between parts, so a single part goes out at once. Two parts reach the
    // client 300 ms apart, which makes it handle the body in separate reads. MSG_NOSIGNAL keeps a
    // client that has already closed from raising SIGPIPE in the test process.
    for (size_t i = 0; i < m_parts.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(300ms);
      ::send(fd, m_parts[i].data(), m_parts[i].size(), MSG_NOSIGNAL);
    }
    while (m_holdOpen && !m_server.stopping()) std::this_thread::sleep_for(20ms);
    ::close(fd);
  }

  std::vector<std::string> m_parts;
  bool m_holdOpen;
  std::string m_request;
  // Declared last, so m_parts, m_holdOpen and m_request are constructed before the server whose
  // callback reads them.
  LoopbackServer m_server{[this](LoopbackServer&) { serve(); }};
};

// The headers argument must end each line with CRLF itself. For example, answer("Content-Length:
// 3\r\n", "abc") gives "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc", and empty headers give
// the status line followed directly by the blank line.
std::string answer(const std::string& headers, const std::string& body) {
  return "HTTP/1.0 200 OK\r\n" + headers + "\r\n" + body;
}

class HttpTransfer : public PackageFixture {
 protected:
  // An empty path puts the requested names directly under the server's root.
  static std::string httpSource(uint16_t port, const std::string& path = "/files") {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
  // The resource is built from the name and the expected data, so the fetch knows the size the
  // file should have.
  NyraFetchResult fetch(NyraTransferTask* task, const std::string& name, const std::string& data) {
    return task->run(target(resource(name, data)));
  }
  // Asks for a stop from another thread after a while, as a host's cancel.
  std::thread cancelLater() {
    return std::thread([this] {
      std::this_thread::sleep_for(1500ms);
      m_worker.m_stop = true;
    });
  }
};

TEST_F(HttpTransfer, TheFactoryMakesHttpTasks) {
  NyraTransferTask* task = addSource("http://127.0.0.1:8080/x");
  ASSERT_NE(task, nullptr);
  EXPECT_STREQ(task->schemeName(), "HTTP");
}

// Backslashes in the name become slashes and a trailing slash on the source is not doubled. Space,
// '#', '?' and '%' are percent-encoded, and a byte above 127 is encoded as two uppercase hex
// digits.
TEST(HttpRequestPath, JoinsSourcePathAndName) {
  struct Case {
    std::string sourcePath, name, expected;
  } cases[] = {
      {"", "sub\\file.dat", "/sub/file.dat"},
      {"/files", "a.dat", "/files/a.dat"},
      {"/files/", "a.dat", "/files/a.dat"},
      {"\\files\\", "b\\c.dat", "\\files\\b/c.dat"},  // the source's own part stays
      {"/f", "my file#1?.dat", "/f/my%20file%231%3F.dat"},
      {"/f", "100%.dat", "/f/100%25.dat"},
      {"/f", "caf\xe9.dat", "/f/caf%E9.dat"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(httpRequestPath(c.sourcePath, c.name), c.expected) << c.name;
}

class HttpFromNginx : public HttpTransfer {
 protected:
  // The ASSERT ends the test when nginx does not start, so no test body runs against a missing
  // server.
  void SetUp() override {
    HttpTransfer::SetUp();
    m_www = m_root / "www";
    fs::create_directories(m_www);
    ASSERT_TRUE(m_nginx.start(m_root / "nginx", m_www));
  }
  void TearDown() override {
    m_nginx.stop();
    HttpTransfer::TearDown();
  }
  fs::path m_www;
  testsupport::NginxPeer m_nginx;
};

TEST_F(HttpFromNginx, FetchesFilesOneAfterAnother) {
  // The content is 300 KiB plus 7 bytes, with byte i equal to i*131 mod 251 (i = 2 gives 11). A
  // period of 251 does not line up with buffer sizes, so a piece written at the wrong offset shows
  // up as a mismatch.
  std::string large(300 * 1024 + 7, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = char(i * 131 % 251);
  const std::pair<std::string, std::string> files[] = {
      {"a.txt", "first file"}, {"sub\\b.bin", large}, {"empty.dat", ""}};
  // nginx serves the files from disk, so the backslash in the resource name must become a
  // directory separator there.
  for (const auto& [name, data] : files) {
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    writeText(m_www / "files" / path, data);
  }
  NyraTransferTask* task = addSource(httpSource(m_nginx.port()));
  for (const auto& [name, data] : files) {
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    EXPECT_EQ(fetch(task, name, data), kFetchDone) << name;
    EXPECT_EQ(readText(inTransfer(path)), data) << name;
  }
  EXPECT_TRUE(task->usable());
  // The report with code 27 carries the port as its value and the host as its text.
  const Report connecting = m_monitor.find(27);
  EXPECT_EQ(connecting.value, m_nginx.port());
  EXPECT_EQ(connecting.text, "127.0.0.1");
  EXPECT_EQ(m_monitor.find(3).text, "begin HTTP file transfer");
  const auto reports = m_monitor.reports();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().code, 7);
  EXPECT_EQ(reports.back().text, "end HTTP file transfer");
  // The empty file is fetched last and, like any empty body, adds no code-4 report. The last
  // code-4 value of 0 therefore comes from sub\b.bin finishing.
  EXPECT_EQ(reports.back().value, 0);  // the empty file came last
  int lastProgress = -1;
  for (const Report& r : reports)
    if (r.code == 4) lastProgress = r.value;
  EXPECT_EQ(lastProgress, 0);
}

// Worker threads share one task: its runs take turns and each drives the
// task's reactor from its own thread.
TEST_F(HttpFromNginx, WorkerThreadsShareOneTask) {
  const std::string names[] = {"t0.dat", "t1.dat", "t2.dat", "t3.dat"};
  std::vector<NyraTarget*> targets;
  for (const std::string& name : names) {
    writeText(m_www / name, "content of " + name);
    targets.push_back(target(resource(name, "content of " + name)));
  }
  NyraTransferTask* task = addSource(httpSource(m_nginx.port(), ""));
  // Every result starts as a failure, so a worker that never stores its result fails the check.
  // Each thread writes only its own index, so the threads do not share a slot.
  std::vector<NyraFetchResult> results(targets.size(), kFetchSystemError);
  std::vector<std::thread> workers;
  for (size_t i = 0; i < targets.size(); ++i)
    workers.emplace_back([&, i] { results[i] = task->run(targets[i]); });
  for (std::thread& t : workers) t.join();
  for (size_t i = 0; i < targets.size(); ++i) {
    EXPECT_EQ(results[i], kFetchDone) << names[i];
    EXPECT_EQ(readText(inTransfer(names[i])), "content of " + names[i]);
  }
}

// nginx's own 404 page does not hold the error mark: when it is no larger
// than the file it is taken as the file and left to the verification.
TEST_F(HttpFromNginx, ANotFoundPageWithoutTheMarkIsTakenAsTheFile) {
  NyraTransferTask* task = addSource(httpSource(m_nginx.port()));
  // The resource is declared as 4096 bytes, which is larger than nginx's 404 page. That page is
  // accepted as the file, and its text stays in the transfer folder.
  EXPECT_EQ(fetch(task, "missing.dat", std::string(4096, 's')), kFetchDone);
  EXPECT_NE(readText(inTransfer("missing.dat")).find("404"), std::string::npos);
}

TEST_F(HttpTransfer, SendsExactlyTheRequestText) {
  ScriptedServer server({answer("Content-Length: 3\r\n", "abc")});
  NyraTransferTask* task = addSource(httpSource(server.port(), "/files"));
  EXPECT_EQ(fetch(task, "sub\\a.dat", "abc"), kFetchDone);
  // The request uses HTTP/1.0, turns the name's backslash into a slash and sends exactly two
  // header lines before the blank line.
  EXPECT_EQ(server.request(),
            "GET /files/sub/a.dat HTTP/1.0\r\nAccept: */*\r\n"
            "User-Agent: Mozilla/3.0 (compatible; Vendrak_Nyra 1.0)\r\n\r\n");
}

// One row of the table. The row gives the raw answer, the declared resource, the expected result,
// the file content left afterwards, and whether the task may still be used.
struct AnswerCase {
  const char* what;
  std::string answer;
  std::string resourceData;  // the size the metamap gives
  NyraFetchResult result;
  std::string fileAfter;
  bool usableAfter;
};

// Makes gtest print only the case's description instead of dumping its raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) {
  *out << c.what;
}

class HttpAnswers : public HttpTransfer, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(HttpAnswers, GiveTheirResult) {
  const AnswerCase& c = GetParam();
  ScriptedServer server({c.answer});
  NyraTransferTask* task = addSource(httpSource(server.port()));
  EXPECT_EQ(fetch(task, "f.dat", c.resourceData), c.result);
  EXPECT_EQ(readText(inTransfer("f.dat")), c.fileAfter);
  EXPECT_EQ(task->usable(), c.usableAfter);
}

// A single header line of more than 5000 bytes, for the case where over-long header lines are cut.
const std::string kLongLine = "X-Filler: " + std::string(5000, 'x') + "\r\n";
// The 404 body holds the text that the "error page of another size" case is refused for. The
// 9-byte body of the "without the mark" case lacks it, and that case is accepted even though it
// too differs in size from the resource.
const std::string kErrorPage = "<html>HTTP Error 404: not here</html>";

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpAnswers,
    ::testing::Values(
        AnswerCase{"lower case header", answer("content-length: 10\r\n", "0123456789"),
                   "0123456789", kFetchDone, "0123456789", true},
        AnswerCase{"long header lines are cut, later ones still read",
                   answer(kLongLine + "Content-Length: 4\r\n" + kLongLine, "abcd"), "abcd",
                   kFetchDone, "abcd", true},
        AnswerCase{"empty body", answer("Content-Length: 0\r\n", ""), "", kFetchDone, "", true},
        AnswerCase{"no length: nothing is written", answer("", "hello"), "hello",
                   kFetchSourceFailed, "", false},
        AnswerCase{"closed before the end", answer("Content-Length: 100\r\n", "short"),
                   std::string(100, 'a'), kFetchTruncated, "", false},
        AnswerCase{"closed inside the header", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n", "",
                   kFetchTruncated, "", false},
        AnswerCase{"longer than announced", answer("Content-Length: 5\r\n", "0123456789"), "01234",
                   kFetchTruncated, "", false},
        AnswerCase{"announced larger than the metamap declares",
                   answer("Content-Length: 11\r\n", "0123456789A"), "0123456789",
                   kFetchSourceFailed, "", false},
        AnswerCase{"negative length", answer("Content-Length: -5\r\n", "abc"), "abc",
                   kFetchSourceFailed, "", false},
        AnswerCase{"overflowing length", answer("Content-Length: 4294967299\r\n", "abc"), "abc",
                   kFetchSourceFailed, "", false},
        AnswerCase{"damaged length", answer("Content-Length: 3x\r\n", "abc"), "abc",
                   kFetchSourceFailed, "", false},
        AnswerCase{"endless header", answer(std::string(70000, 'h'), ""), "abc", kFetchSourceFailed,
                   "", false},
        AnswerCase{"error page of another size",
                   "HTTP/1.0 404 Not Found\r\nContent-Length: " +
                       std::to_string(kErrorPage.size()) + "\r\n\r\n" + kErrorPage,
                   std::string(100, 'r'), kFetchSourceFailed, "", false},
        AnswerCase{"error page without the mark",
                   "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here.",
                   std::string(100, 'r'), kFetchDone, "not here.", true}),
    [](const auto& info) {
      // gtest test names may hold only letters, digits and underscores, so everything else is
      // dropped. For example, "lower case header" becomes "lowercaseheader".
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

// The same answers handed over from memory, a byte at a time, in odd pieces and
// whole, end as they do from the socket.
TEST_P(HttpAnswers, GiveTheSameResultFromMemoryHoweverTheyArrive) {
  const AnswerCase& c = GetParam();
  // Port 8080 is never contacted, because takeAnswer is fed from memory.
  auto* task = dynamic_cast<NyraHttpTransfer*>(addSource(httpSource(8080)));
  ASSERT_NE(task, nullptr);
  NyraTarget* fileTarget = target(resource("f.dat", c.resourceData));
  // The same task and target are reused for pieces of 1 byte, 7 bytes and the whole answer. The
  // file is checked after each run, so every run must leave the same result. usable() is checked
  // only once, after all three runs.
  for (const size_t piece : {size_t(1), size_t(7), c.answer.size()}) {
    EXPECT_EQ(task->takeAnswer(fileTarget, c.answer.data(), c.answer.size(), piece), c.result)
        << piece;
    EXPECT_EQ(readText(inTransfer("f.dat")), c.fileAfter) << piece;
  }
  EXPECT_EQ(task->usable(), c.usableAfter);
}

TEST_F(HttpTransfer, AnEmptyBodyReportsBeginAndEndOnly) {
  ScriptedServer server({answer("Content-Length: 0\r\n", "")});
  EXPECT_EQ(fetch(addSource(httpSource(server.port())), "e.dat", ""), kFetchDone);
  // An empty body produces only the connect, begin and end reports, with no progress report.
  EXPECT_EQ(m_monitor.codes(), (std::vector<int>{27, 3, 7}));
}

TEST_F(HttpTransfer, ReportsProgressWhileTheBodyArrives) {
  const std::string body(100, 'p');
  ScriptedServer server({answer("Content-Length: 100\r\n", body.substr(0, 50)), body.substr(50)});
  EXPECT_EQ(fetch(addSource(httpSource(server.port())), "p.dat", body), kFetchDone);
  std::vector<std::pair<int, std::string>> progress;
  for (const Report& r : m_monitor.reports())
    if (r.code == 4) progress.emplace_back(r.value, r.text);
  // A progress value is the count of bytes still missing, and its text is the share already
  // received. For example, after 50 of 100 bytes the report is {50, "50% transferred"}.
  EXPECT_EQ(progress, (std::vector<std::pair<int, std::string>>{{50, "50% transferred"},
                                                                {0, "100% transferred"}}));
}

// The socket is read in large pieces, but every report still covers at most a
// kilobyte, however the body arrives.
TEST_F(HttpTransfer, ReportsProgressAKilobyteAtATime) {
  const std::string body(5000, 'k');
  ScriptedServer server({answer("Content-Length: 5000\r\n", body)});
  EXPECT_EQ(fetch(addSource(httpSource(server.port())), "k.dat", body), kFetchDone);
  int remaining = 5000;
  for (const Report& r : m_monitor.reports()) {
    if (r.code != 4) continue;
    // Each report must lower the remaining count, and by at most 1024 bytes. The percentage uses
    // integer division: after the first kilobyte, 3976 bytes remain and (1024*100)/5000 = 20 gives
    // "20% transferred".
    EXPECT_GT(r.value, remaining - 1025);
    EXPECT_LT(r.value, remaining);
    remaining = r.value;
    EXPECT_EQ(r.text, std::to_string((5000 - remaining) * 100 / 5000) + "% transferred");
  }
  EXPECT_EQ(remaining, 0);
}

TEST_F(HttpTransfer, ARefusedConnectionMakesTheSourceUnreachable) {
  // No one listens on this port, so the connect is refused.
  const uint16_t port = testsupport::freeLoopbackPort();
  NyraTransferTask* task = addSource(httpSource(port));
  EXPECT_EQ(fetch(task, "a.dat", "abc"), kFetchUnreachable);
  EXPECT_NE(nyraErrorNumber(), 0);
  EXPECT_FALSE(task->usable());
  // A refused source leaves no file behind.
  EXPECT_FALSE(fs::exists(inTransfer("a.dat")));
}

TEST_F(HttpTransfer, ANameLeavingTheTransferFolderIsRefusedBeforeConnecting) {
  // The port is free, so any connection attempt would fail. A kInvalid error with no reports at
  // all shows the name was refused before that.
  NyraTransferTask* task = addSource(httpSource(testsupport::freeLoopbackPort()));
  EXPECT_EQ(fetch(task, "..\\..\\outside.dat", "abc"), kFetchSourceFailed);
  EXPECT_EQ(nyraErrorNumber(), NyraError::kInvalid);
  // A bad name is a fault of the request, not of the source, so the task remains usable.
  EXPECT_TRUE(task->usable());
  EXPECT_TRUE(m_monitor.reports().empty());
}

TEST_F(HttpTransfer, ACancelWhileTheServerIsSilentDeletesTheFile) {
  // The server announces 100 bytes, sends 7 and then holds the socket open. The fetch can only end
  // through the cancel.
  ScriptedServer server({answer("Content-Length: 100\r\n", "partial")}, true);
  std::thread canceler = cancelLater();
  EXPECT_EQ(fetch(addSource(httpSource(server.port())), "c.dat", std::string(100, 'c')),
            kFetchCanceled);
  canceler.join();
  EXPECT_FALSE(fs::exists(inTransfer("c.dat")));
}

// A listener whose queue is full drops further connection requests, so the
// connect stays pending until the cancel.
TEST_F(HttpTransfer, ACancelWhileConnectingDeletesTheFile) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays 0 from the zero-initialised address, so bind picks a free one and getsockname
  // reads it back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A backlog of 0 gives the listener the smallest possible queue, and accept is never called on
  // it.
  ASSERT_EQ(::listen(listener, 0), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 2; ++i) {
    // Non-blocking connects return at once. Their only purpose is to occupy the listener's queue.
    fillers.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0));
    ::connect(fillers.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  // Gives the filler handshakes time to reach the queue before the task connects.
  std::this_thread::sleep_for(100ms);
  std::thread canceler = cancelLater();
  NyraTransferTask* task = addSource(httpSource(ntohs(address.sin_port)));
  EXPECT_EQ(fetch(task, "w.dat", "abc"), kFetchCanceled);
  canceler.join();
  EXPECT_FALSE(fs::exists(inTransfer("w.dat")));
  // The fillers are closed only after the fetch, so the queue stays full for the whole connect
  // attempt.
  for (int fd : fillers) ::close(fd);
  ::close(listener);
}

// The process may write files of 1 KiB at most: every write past that fails,
// as on a full disk. Nothing of the file stays, and the source stays usable.
TEST_F(HttpFromNginx, AFailedWriteIsALocalFileErrorAndLeavesNothing) {
  const std::string data(64 * 1024, 'w');
  writeText(m_www / "full.bin", data);
  NyraTransferTask* task = addSource(httpSource(m_nginx.port(), ""));
  rlimit unlimited;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  // Without this, exceeding RLIMIT_FSIZE delivers SIGXFSZ, whose default action ends the process.
  signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
  rlimit small = unlimited;
  // Only the soft limit is lowered, so it can be raised back to its old value afterwards. The 64
  // KiB body is far above the limit.
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const NyraFetchResult result = fetch(task, "full.bin", data);
  // The limit is restored before any EXPECT, so a failed expectation does not leave the process
  // unable to write larger files.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &unlimited), 0);
  EXPECT_EQ(result, kFetchLocalFileError);
  EXPECT_EQ(nyraErrorNumber(), EFBIG);
  EXPECT_FALSE(fs::exists(inTransfer("full.bin")));
  // A local write failure is not held against the source.
  EXPECT_TRUE(task->usable());
}

}  // namespace
