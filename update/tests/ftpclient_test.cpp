// The FTP client against a real server (pyftpdlib on 127.0.0.1) and against
// a scripted fake server for replies a real one does not send.

#include <gtest/gtest.h>

#include <ace/Init_ACE.h>
#include <ace/Reactor.h>
#include <ace/Select_Reactor.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/ftppeer.h"
#include "testsupport/loopback.h"
#include "testsupport/tempfolder.h"
#include "update/ftpclient/ftpreply.h"
#include "update/ftpclient/ftpsession.h"
#include "update/nyraerrors.h"
#include "update/transfer/nyraaddress.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::FtpPeer;
using testsupport::listenOnLoopback;
using testsupport::LoopbackServer;

// Every wait of these tests is bounded so a fault fails the test instead of
// hanging it.
constexpr auto kWaitLimit = 30s;

// One onConnecting call: the host and port the session was about to connect to.
struct Connecting {
  std::string host;
  int port;
};

// Records every hook call and lets the test wait for the end of a retrieval.
class RecordingSession : public FtpSession {
 public:
  RecordingSession(const NyraAddress& address, ACE_Reactor* reactor)
      : FtpSession(address, reactor) {}
  // Cancelling in the destructor keeps reactor threads from calling the hooks after the recorded
  // fields are gone; cancel returns only once the control's threads have left.
  ~RecordingSession() override { cancel(); }

  // Answering true lets the session go on; a hook answering false stops it with kCanceled.
  bool onConnecting(const char* host, int port) override {
    std::lock_guard guard(m_lock);
    m_connecting.push_back({host, port});
    return true;
  }
  // The line is copied with its length, so exactly length bytes are kept whatever follows them.
  bool onReply(int code, const char* line, int length) override {
    std::lock_guard guard(m_lock);
    m_replies.push_back(code);
    m_replyLines.emplace_back(line, length);
    m_changed.notify_all();
    return true;
  }
  // Against the real server every retrieval begins with size -1, meaning no size was announced.
  bool onBeginTransfer(int size) override {
    std::lock_guard guard(m_lock);
    m_beginSizes.push_back(size);
    return true;
  }
  // Answers false once more than m_refuseDataAfter bytes are held, when that field is not
  // negative. With 1, the first chunk longer than one byte is refused and the session ends with
  // kCanceled.
  bool onData(const void* bytes, int count) override {
    std::unique_lock guard(m_lock);
    m_data.append(static_cast<const char*>(bytes), count);
    m_changed.notify_all();
    return !(m_refuseDataAfter >= 0 && m_data.size() > static_cast<size_t>(m_refuseDataAfter));
  }
  // The data so far is saved with each end, so a test can see exactly what one retrieval delivered
  // even after takeData has emptied m_data.
  bool onEndTransfer(int result, int replyCode) override {
    std::lock_guard guard(m_lock);
    m_ends.push_back({result, replyCode});
    m_dataAtEnd.push_back(m_data);
    m_changed.notify_all();
    return true;
  }
  // Returning false while m_refuseIdle is set makes the session give up waiting, and it ends with
  // kCanceled.
  bool onIdle(const int* phase, bool expired) override {
    std::lock_guard guard(m_lock);
    m_idle.push_back({*phase, expired});
    m_changed.notify_all();
    return !m_refuseIdle;
  }
  // Errors are outcomes too: waitForOutcomes counts them together with ends.
  void onError(int code, int value) override {
    std::lock_guard guard(m_lock);
    m_errors.push_back({code, value});
    m_changed.notify_all();
  }

  // Waits until the number of ends and errors together reaches count.
  bool waitForOutcomes(size_t count) {
    std::unique_lock guard(m_lock);
    // The predicate is checked under the lock the hooks take, so no notification is lost; false
    // means kWaitLimit passed first.
    return m_changed.wait_for(guard, kWaitLimit,
                              [&] { return m_ends.size() + m_errors.size() >= count; });
  }
  bool waitForData(size_t bytes) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, kWaitLimit, [&] { return m_data.size() >= bytes; });
  }
  bool waitForReplies(size_t count) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, kWaitLimit, [&] { return m_replies.size() >= count; });
  }
  // Emptying the buffer lets each retrieval's bytes be compared on their own.
  std::string takeData() {
    std::lock_guard guard(m_lock);
    return std::exchange(m_data, {});
  }
  // Fields are copied under the lock because reactor threads may push to them at the same time.
  template <typename T>
  T read(const T& field) {
    std::lock_guard guard(m_lock);
    return field;
  }

  // These fields are public so tests can pass them to read, which copies them under the lock.
  std::vector<Connecting> m_connecting;
  std::vector<int> m_replies;
  std::vector<std::string> m_replyLines;
  std::vector<int> m_beginSizes;
  std::string m_data;
  std::vector<std::pair<int, int>> m_ends;
  std::vector<std::pair<int, int>> m_errors;
  std::vector<std::pair<int, bool>> m_idle;
  std::vector<std::string> m_dataAtEnd;
  // -1 turns off the data refusal.
  long m_refuseDataAfter = -1;
  bool m_refuseIdle = false;

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
};

// A reactor of the test's own, as the transfer task owns one.
class FtpClientTest : public ::testing::Test {
 protected:
  // ACE is initialized before the reactor is built; the true argument makes the ACE_Reactor delete
  // its Select_Reactor implementation when the unique_ptr releases it.
  void SetUp() override {
    ACE::init();
    m_reactor = std::make_unique<ACE_Reactor>(new ACE_Select_Reactor, true);
  }
  ACE_Reactor* reactor() { return m_reactor.get(); }
  // The bytes come from a generator seeded with seed, so the same call always writes the same
  // content; they are returned for comparison with what arrives.
  std::string writeFile(const std::string& name, size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (char& c : bytes) c = static_cast<char>(random());
    testsupport::writeText(m_root / name, bytes);
    return bytes;
  }
  static NyraAddress addressFor(int port) {
    return NyraAddress(("ftp://127.0.0.1:" + std::to_string(port)).c_str());
  }

  std::unique_ptr<ACE_Reactor> m_reactor;
  testsupport::TempFolder m_scratch;
  // m_root is declared after m_scratch so that the folder exists when the path is taken.
  fs::path m_root = m_scratch.folder();
};

// Waits at most 15 seconds for a client and returns -1 otherwise. The accepted socket gets a 15
// second receive timeout, so a script reading from a silent client returns instead of hanging.
int acceptWithin(int listener) {
  pollfd poller{listener, POLLIN, 0};
  if (poll(&poller, 1, 15000) != 1) return -1;
  const int fd = accept(listener, nullptr, nullptr);
  timeval limit{15, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

// A fake server for one control connection: the script gets the accepted
// socket and talks to the client with send and a line reader.
class FakeServer {
 public:
  struct Link {
    int fd;
    // True only when the whole text went out in one call; MSG_NOSIGNAL keeps a closed peer from
    // raising SIGPIPE.
    bool send(const std::string& text) const {
      return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) ==
             static_cast<ssize_t>(text.size());
    }
    // The next line without its CR LF; empty when the client closed.
    std::string line() const {
      std::string text;
      char c = 0;
      while (recv(fd, &c, 1, 0) == 1 && c != '\n') text += c;
      // A trailing CR is dropped, so a CR LF line and a bare LF line read the same.
      if (!text.empty() && text.back() == '\r') text.pop_back();
      return text;
    }
    // Reads lines until one starts with prefix; false when the client closed.
    bool expect(const std::string& prefix) const {
      for (;;) {
        const std::string text = line();
        // An empty line is taken as a closed client, ending the search.
        if (text.empty()) return false;
        // rfind with position 0 tests only whether the line starts with prefix.
        if (text.rfind(prefix, 0) == 0) return true;
      }
    }
  };

  // The script runs on the LoopbackServer's thread after one accept; the socket is closed once the
  // script returns, which the client sees as the server closing the control.
  explicit FakeServer(std::function<void(const Link&)> script)
      : m_server([script](LoopbackServer& server) {
          const int fd = acceptWithin(server.listener());
          if (fd < 0) return;
          script(Link{fd});
          close(fd);
        }) {}
  int port() const { return m_server.port(); }

 private:
  LoopbackServer m_server;
};

// A one-way door between threads; every wait is bounded.
class Gate {
 public:
  void open() {
    std::lock_guard guard(m_lock);
    m_open = true;
    m_opened.notify_all();
  }
  // Once open, every later pass returns true at once; before that it waits at most kWaitLimit and
  // returns false if the gate stays shut.
  bool pass() {
    std::unique_lock guard(m_lock);
    return m_opened.wait_for(guard, kWaitLimit, [&] { return m_open; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_opened;
  bool m_open = false;
};

// A session whose control, once stopped, keeps its reactor thread in onError
// until let go: the thread of a stopped control may still be on its way out
// when the owner starts the next session on the same reactor.
class LingeringSession : public RecordingSession {
 public:
  using RecordingSession::RecordingSession;
  // The error is recorded first, so waitForOutcomes sees it while this reactor thread stays parked
  // in the hook until m_letGo opens.
  void onError(int code, int value) override {
    RecordingSession::onError(code, value);
    m_letGo.pass();
  }
  Gate m_letGo;
};

// The login of a fake server: 220, USER answered by 230 (so no PASS may
// follow), TYPE I by 200, then the PASV request.
bool fakeLogin(const FakeServer::Link& link) {
  return link.send("220 ready\r\n") && link.expect("USER") && link.send("230 welcome\r\n") &&
         link.line() == "TYPE I" && link.send("200 binary\r\n") && link.line() == "PASV";
}

}  // namespace

// The port is the fifth number times 256 plus the sixth: 4,1 gives 4*256+1 = 1025 and 255,255
// gives 65535. Spaces after commas and leading zeros are accepted. Five numbers, a byte above 255,
// a port byte of 1000, twenty digits, other separators or no numbers at all are refused.
TEST(FtpReplyTest, PassiveRepliesGiveFourAddressBytesAndAPort) {
  struct Case {
    const char* line;
    bool valid;
    uint16_t port;
  } cases[] = {
      {"227 Entering Passive Mode (10,0,0,5,4,1)", true, 1025},
      {"227 =127,0,0,1,255,255", true, 65535},
      {"227 (10, 0, 0, 5, 4, 1)", true, 1025},
      {"227 Entering Passive Mode (10,0,0,5,4)", false, 0},
      {"227 (10,0,0,256,4,1)", false, 0},
      {"227 (10,0,0,5,4,1000)", false, 0},
      {"227 (10,0,0,5,4,00001)", true, 1025},
      {"227 (10,0,0,5,4,99999999999999999999)", false, 0},
      {"227 no numbers at all", false, 0},
      {"227 (10;0;0;5;4;1)", false, 0},
      {"227", false, 0},
  };
  for (const Case& c : cases) {
    FtpPassiveReply reply{};
    SCOPED_TRACE(c.line);
    // ASSERT ends the whole test at the first case whose validity differs, and SCOPED_TRACE names
    // that line.
    ASSERT_EQ(parsePassiveReply(c.line, static_cast<int>(std::strlen(c.line)), reply), c.valid);
    if (c.valid) {
      EXPECT_EQ(reply.port, c.port);
    }
  }
  // host holds the four address bytes in reply order: 10,0,0,5 gives 10 first and 5 last.
  FtpPassiveReply reply{};
  const char* line = "227 Entering Passive Mode (10,0,0,5,4,1)";
  ASSERT_TRUE(parsePassiveReply(line, static_cast<int>(std::strlen(line)), reply));
  EXPECT_EQ(reply.host[0], 10);
  EXPECT_EQ(reply.host[3], 5);
}

// The code is the run of leading digits, and a line without digits gives 0. A run of 2000 nines
// must still give a positive value, so the reading cannot wrap to a negative number.
TEST(FtpReplyTest, ReplyCodesAreTheLeadingNumberAndNeverOverflow) {
  EXPECT_EQ(ftpReplyCode("220 ready", 9), 220);
  EXPECT_EQ(ftpReplyCode("220-ready", 9), 220);
  EXPECT_EQ(ftpReplyCode("ready", 5), 0);
  const std::string digits(2000, '9');
  EXPECT_GT(ftpReplyCode(digits.c_str(), static_cast<int>(digits.size())), 0);
}

TEST_F(FtpClientTest, SeveralFilesAreRetrievedOverOneLoginFromTheSettings) {
  // The login comes from the settings, read once on first use.
  setenv("QXNYRA_FTP_USER", "fetcher", 1);
  setenv("QXNYRA_FTP_PASSWORD", "s3cret-word", 1);
  // The first file sits in a subfolder, so the paths sent to the server carry a folder part.
  const std::string big = writeFile("data/a.bin", 3 * 1024 * 1024 + 17, 1);
  const std::string small = writeFile("b.txt", 5, 2);
  writeFile("empty.bin", 0, 3);
  FtpPeer peer(m_root, "fetcher", "s3cret-word");
  ASSERT_GT(peer.port(), 0);
  // user reports the name taken from the environment before any transfer starts.
  RecordingSession session(addressFor(peer.port()), reactor());
  EXPECT_EQ(session.user(), "fetcher");

  const struct {
    const char* path;
    std::string expected;
  } files[] = {{"/data/a.bin", big}, {"/b.txt", small}, {"/empty.bin", ""}, {"/data/a.bin", big}};
  size_t outcomes = 0;
  // outcomes counts up across the loop because each retrieval adds exactly one end or error to the
  // cumulative totals.
  for (const auto& file : files) {
    SCOPED_TRACE(file.path);
    ASSERT_EQ(session.startTransfer(file.path), 0);
    ASSERT_TRUE(session.waitForOutcomes(++outcomes));
    ASSERT_TRUE(session.read(session.m_errors).empty());
    EXPECT_EQ(session.read(session.m_ends).back(), std::make_pair(0, 226));
    EXPECT_TRUE(session.takeData() == file.expected);
  }
  const std::vector<int> replies = session.read(session.m_replies);
  // One 220 and one 331 over four files show a single greeting and a single login; four 227
  // replies show one PASV per file.
  EXPECT_EQ(std::count(replies.begin(), replies.end(), 220), 1);
  EXPECT_EQ(std::count(replies.begin(), replies.end(), 331), 1);
  EXPECT_EQ(std::count(replies.begin(), replies.end(), 227), 4);
  const std::vector<Connecting> connecting = session.read(session.m_connecting);
  ASSERT_EQ(connecting.size(), 5u);  // the control connection, then one data connection per file
  for (const Connecting& c : connecting) EXPECT_EQ(c.host, "127.0.0.1");
  // All four retrievals, including the empty file, begin with size -1.
  EXPECT_EQ(session.read(session.m_beginSizes), std::vector<int>(4, -1));
  // The password reaches the server and nothing the owner sees.
  for (const std::string& line : session.read(session.m_replyLines))
    EXPECT_EQ(line.find("s3cret-word"), std::string::npos);
}

// A 550 for a missing file comes back as an end with kRetrieveRefused, not as an error, so the
// control stays up; the single 230 shows that the next file used the same login.
TEST_F(FtpClientTest, AMissingFileIsRefusedAndTheLoginStaysForTheNext) {
  const std::string bytes = writeFile("there.bin", 1000, 4);
  FtpPeer peer(m_root, "anonymous", "anonymous@example.invalid");
  ASSERT_GT(peer.port(), 0);
  RecordingSession session(addressFor(peer.port()), reactor());
  ASSERT_EQ(session.startTransfer("/missing.bin"), 0);
  ASSERT_TRUE(session.waitForOutcomes(1));
  EXPECT_EQ(session.read(session.m_ends).back(), std::make_pair(FtpError::kRetrieveRefused, 550));
  ASSERT_EQ(session.startTransfer("/there.bin"), 0);
  ASSERT_TRUE(session.waitForOutcomes(2));
  EXPECT_EQ(session.read(session.m_ends).back(), std::make_pair(0, 226));
  EXPECT_TRUE(session.takeData() == bytes);
  EXPECT_TRUE(session.read(session.m_errors).empty());
  const std::vector<int> replies = session.read(session.m_replies);
  EXPECT_EQ(std::count(replies.begin(), replies.end(), 230), 1);
}

// setUser and setPassword replace the login from the settings. A 530 reply stops the control with
// kLoginRefused and carries the code as its value.
TEST_F(FtpClientTest, AWrongPasswordIsALoginRefusal) {
  writeFile("a.bin", 10, 5);
  FtpPeer peer(m_root, "fetcher", "right");
  ASSERT_GT(peer.port(), 0);
  RecordingSession session(addressFor(peer.port()), reactor());
  session.setUser("fetcher");
  session.setPassword("wrong");
  ASSERT_EQ(session.startTransfer("/a.bin"), 0);
  ASSERT_TRUE(session.waitForOutcomes(1));
  EXPECT_EQ(session.read(session.m_errors),
            (std::vector<std::pair<int, int>>{{FtpError::kLoginRefused, 530}}));
  // A stopped control logs in afresh on the next start.
  session.setPassword("right");
  // The second start opens a fresh control and logs in with the new password.
  ASSERT_EQ(session.startTransfer("/a.bin"), 0);
  ASSERT_TRUE(session.waitForOutcomes(2));
  EXPECT_EQ(session.read(session.m_ends).back(), std::make_pair(0, 226));
}

// Waiting for 64 KiB first makes the cancel land mid-transfer. Because cancel returns only after
// the threads are gone, the fields can be read at once: exactly one kCanceled error, no end, and
// less than the whole file received.
TEST_F(FtpClientTest, CancelMidTransferStopsOnceAndReturnsAfterTheThreads) {
  writeFile("big.bin", 64 * 1024 * 1024, 6);
  FtpPeer peer(m_root, "anonymous", "anonymous@example.invalid");
  ASSERT_GT(peer.port(), 0);
  RecordingSession session(addressFor(peer.port()), reactor());
  ASSERT_EQ(session.startTransfer("/big.bin"), 0);
  ASSERT_TRUE(session.waitForData(64 * 1024));
  session.cancel();
  EXPECT_EQ(session.read(session.m_errors),
            (std::vector<std::pair<int, int>>{{FtpError::kCanceled, 0}}));
  EXPECT_TRUE(session.read(session.m_ends).empty());
  EXPECT_LT(session.read(session.m_data).size(), 64u * 1024 * 1024);
}

TEST_F(FtpClientTest, AHookAnsweringFalseStopsWithCanceled) {
  writeFile("big.bin", 4 * 1024 * 1024, 7);
  FtpPeer peer(m_root, "anonymous", "anonymous@example.invalid");
  ASSERT_GT(peer.port(), 0);
  RecordingSession session(addressFor(peer.port()), reactor());
  // With 1, the first data chunk longer than one byte is refused.
  session.m_refuseDataAfter = 1;
  ASSERT_EQ(session.startTransfer("/big.bin"), 0);
  ASSERT_TRUE(session.waitForOutcomes(1));
  EXPECT_EQ(session.read(session.m_errors),
            (std::vector<std::pair<int, int>>{{FtpError::kCanceled, 0}}));
}

// Both an address without a host and port 0 stop with kNoServer; a port with nothing listening
// stops with kControlFailed. All three carry value 0.
TEST_F(FtpClientTest, AddressesWithoutHostOrPortAndUnreachableServersStop) {
  int port = 0;
  const int listener = listenOnLoopback(port);
  close(listener);  // nothing listens there any more
  const struct {
    NyraAddress address;
    int code;
  } cases[] = {
      {NyraAddress("ftp://"), FtpError::kNoServer},
      {NyraAddress("ftp://127.0.0.1:0"), FtpError::kNoServer},
      {addressFor(port), FtpError::kControlFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address.text());
    RecordingSession session(c.address, reactor());
    ASSERT_EQ(session.startTransfer("/a.bin"), 0);
    ASSERT_TRUE(session.waitForOutcomes(1));
    EXPECT_EQ(session.read(session.m_errors), (std::vector<std::pair<int, int>>{{c.code, 0}}));
  }
}

// Port 21 is never contacted. CR, LF and a 260-character path are refused by startTransfer with -1
// and kInvalid before any connection, as the empty m_connecting shows.
TEST_F(FtpClientTest, NamesWithLineBreaksOrTooLongNeverReachTheServer) {
  RecordingSession session(addressFor(21), reactor());
  const std::string tooLong = "/" + std::string(259, 'a');
  for (const char* path : {"/a.bin\r\nDELE /b", "/a\nb", "/a\r", tooLong.c_str()}) {
    setNyraErrorNumber(0);
    EXPECT_EQ(session.startTransfer(path), -1);
    EXPECT_EQ(nyraErrorNumber(), NyraError::kInvalid);
  }
  EXPECT_TRUE(session.read(session.m_connecting).empty());
}

// The server reads USER and then closes, so the control fails with kControlFailed and value 0.
TEST_F(FtpClientTest, AServerClosingAfterTheGreetingStopsTheControl) {
  FakeServer server([](const FakeServer::Link& link) {
    link.send("220 ready\r\n");
    link.expect("USER");
  });
  RecordingSession session(addressFor(server.port()), reactor());
  ASSERT_EQ(session.startTransfer("/a.bin"), 0);
  ASSERT_TRUE(session.waitForOutcomes(1));
  EXPECT_EQ(session.read(session.m_errors),
            (std::vector<std::pair<int, int>>{{FtpError::kControlFailed, 0}}));
}

// A 421 greeting where 220 is awaited stops with kUnexpectedReply carrying 421.
TEST_F(FtpClientTest, AnUnexpectedGreetingIsRefused) {
  FakeServer server([](const FakeServer::Link& link) {
    link.send("421 too many users\r\n");
    link.line();
  });
  RecordingSession session(addressFor(server.port()), reactor());
  ASSERT_EQ(session.startTransfer("/a.bin"), 0);
  ASSERT_TRUE(session.waitForOutcomes(1));
  EXPECT_EQ(session.read(session.m_errors),
            (std::vector<std::pair<int, int>>{{FtpError::kUnexpectedReply, 421}}));
}

TEST_F(FtpClientTest, APassiveReplyNamingAnotherHostConnectsToTheServerItself) {
  int dataPort = 0;
  const int dataListener = listenOnLoopback(dataPort);
  FakeServer server([&](const FakeServer::Link& link) {
    // A multi-line greeting whose inner lines look like replies of their own.
    if (!link.send("220-Welcome\r\n  text\r\n123 not the end\r\n220-still\r\n220 ready\r\n") ||
        !link.expect("USER") || !link.send("230 welcome\r\n") || !link.expect("TYPE I") ||
        !link.send("200 binary\r\n") || !link.expect("PASV"))
      return;
    link.send("227 Entering Passive Mode (10,0,0,5," + std::to_string(dataPort / 256) + "," +
              std::to_string(dataPort % 256) + ")\r\n");
    const int data = acceptWithin(dataListener);
    if (data < 0 || !link.expect("RETR /f.bin")) return;
    link.send("150 opening\r\n");
    ::send(data, "hello", 5, MSG_NOSIGNAL);
    close(data);
    link.send("226 done\r\n");
    link.line();
  });
  RecordingSession session(addressFor(server.port()), reactor());
  ASSERT_EQ(session.startTransfer("/f.bin"), 0);
  ASSERT_TRUE(session.waitForOutcomes(1));
  // The listener is closed only after the outcome because the server thread may still be accepting
  // on it.
  close(dataListener);
  EXPECT_TRUE(session.read(session.m_errors).empty());
  EXPECT_EQ(session.read(session.m_ends).back(), std::make_pair(0, 226));
  EXPECT_EQ(session.takeData(), "hello");
  const std::vector<Connecting> connecting = session.read(session.m_connecting);
  ASSERT_EQ(connecting.size(), 2u);
  EXPECT_EQ(connecting[1].host, "127.0.0.1");
  EXPECT_EQ(connecting[1].port, dataPort);
}

// A five-number reply, a port byte of 300, port 0 (0*256+0) and a 500 refusal each stop with
// kUnexpectedReply. ftpReplyCode over the first 3 characters gives the code each error must carry.
TEST_F(FtpClientTest, DamagedPassiveRepliesAreUnexpected) {
  for (const char* reply :
       {"227 Entering Passive Mode (10,0,0,5,4)\r\n", "227 (127,0,0,1,300,1)\r\n",
        "227 (127,0,0,1,0,0)\r\n", "500 no passive\r\n"}) {
    SCOPED_TRACE(reply);
    FakeServer server([&](const FakeServer::Link& link) {
      if (fakeLogin(link)) link.send(reply);
      link.line();
    });
    RecordingSession session(addressFor(server.port()), reactor());
    ASSERT_EQ(session.startTransfer("/f.bin"), 0);
    ASSERT_TRUE(session.waitForOutcomes(1));
    const int code = ftpReplyCode(reply, 3);
    EXPECT_EQ(session.read(session.m_errors),
              (std::vector<std::pair<int, int>>{{FtpError::kUnexpectedReply, code}}));
  }
}

// A 5000-character greeting is cut to 1024 characters in the recorded line, yet its 220 still
// leads to USER and the 530 refusal. A greeting of up to 2000 continuation lines is refused with
// kUnexpectedReply 220, so the session stops before the server runs out of lines.
TEST_F(FtpClientTest, OverlongReplyLinesAreCutAndEndlessRepliesRefused) {
  FakeServer longLine([](const FakeServer::Link& link) {
    link.send("220 " + std::string(5000, 'x') + "\r\n");
    if (link.expect("USER")) link.send("530 no\r\n");
    link.line();
  });
  RecordingSession first(addressFor(longLine.port()), reactor());
  ASSERT_EQ(first.startTransfer("/f.bin"), 0);
  ASSERT_TRUE(first.waitForOutcomes(1));
  EXPECT_EQ(first.read(first.m_errors),
            (std::vector<std::pair<int, int>>{{FtpError::kLoginRefused, 530}}));
  EXPECT_EQ(first.read(first.m_replyLines).front().size(), 1024u);

  FakeServer endless([](const FakeServer::Link& link) {
    // The loop also stops early once a send fails, for example after the client has closed.
    for (int i = 0; i < 2000 && link.send("220-more text\r\n"); ++i) {}
    link.line();
  });
  RecordingSession second(addressFor(endless.port()), reactor());
  ASSERT_EQ(second.startTransfer("/f.bin"), 0);
  ASSERT_TRUE(second.waitForOutcomes(1));
  EXPECT_EQ(second.read(second.m_errors),
            (std::vector<std::pair<int, int>>{{FtpError::kUnexpectedReply, 220}}));
}

// A session on a reactor that a stopped session's thread has not left yet:
// that thread leaving must not take the reactor from the new session's loop.
TEST_F(FtpClientTest, ASessionStartedWhileAStoppedOneLeavesTheReactorKeepsIt) {
  FakeServer silent([](const FakeServer::Link& link) {
    link.send("220-hello\r\n");
    link.line();
  });
  // The greeting never completes; with m_refuseIdle the first session stops at its first idle
  // report, and its onError then parks the reactor thread until m_letGo opens.
  LingeringSession first(addressFor(silent.port()), reactor());
  first.m_refuseIdle = true;  // stops on its reactor thread, outside the reactor
  ASSERT_EQ(first.startTransfer("/a.bin"), 0);
  // This returns as soon as onError has recorded the outcome, while that hook is still blocked.
  ASSERT_TRUE(first.waitForOutcomes(1));

  Gate greetingEnds;
  // The refusing server holds the rest of its greeting until greetingEnds opens, so the second
  // login can only finish after the first session's thread has left.
  FakeServer refusing([&](const FakeServer::Link& link) {
    if (!link.send("220-hello\r\n") || !greetingEnds.pass() || !link.send("220 ready\r\n") ||
        !link.expect("USER"))
      return;
    link.send("530 no\r\n");
    link.line();
  });
  RecordingSession second(addressFor(refusing.port()), reactor());
  ASSERT_EQ(second.startTransfer("/a.bin"), 0);
  ASSERT_TRUE(second.waitForReplies(1));  // its loop runs the reactor now
  // Letting go lets the first thread leave, cancel waits for it, and only then does the greeting
  // go on. The later login refusal therefore shows that the second loop kept the reactor through
  // the other thread's exit.
  first.m_letGo.open();
  first.cancel();  // returns once the first control's threads are gone
  greetingEnds.open();
  ASSERT_TRUE(second.waitForOutcomes(1));
  EXPECT_EQ(second.read(second.m_errors),
            (std::vector<std::pair<int, int>>{{FtpError::kLoginRefused, 530}}));
  // The first session's single outcome is the kCanceled from its refused idle report.
  EXPECT_EQ(first.read(first.m_errors),
            (std::vector<std::pair<int, int>>{{FtpError::kCanceled, 0}}));
}

TEST_F(FtpClientTest, ASecondStartWhileACommandIsOutstandingIsBusy) {
  FakeServer server([](const FakeServer::Link& link) {
    // The greeting never ends, so the login stays outstanding.
    link.send("220-hello\r\n");
    link.line();
  });
  RecordingSession session(addressFor(server.port()), reactor());
  ASSERT_EQ(session.startTransfer("/a.bin"), 0);
  ASSERT_TRUE(session.waitForReplies(1));
  // While the login is still outstanding, a second start returns kBusy without disturbing it; the
  // cancel then ends the session with a single kCanceled.
  EXPECT_EQ(session.startTransfer("/b.bin"), FtpError::kBusy);
  session.cancel();
  EXPECT_EQ(session.read(session.m_errors),
            (std::vector<std::pair<int, int>>{{FtpError::kCanceled, 0}}));
}

// The owner refuses at the first idle report, so exactly one report is recorded before the
// kCanceled.
TEST_F(FtpClientTest, ASilentServerIsReportedEachIdleSecondUntilTheOwnerGivesUp) {
  FakeServer server([](const FakeServer::Link& link) {
    link.send("220-hello\r\n");
    link.line();
  });
  RecordingSession session(addressFor(server.port()), reactor());
  session.m_refuseIdle = true;
  ASSERT_EQ(session.startTransfer("/a.bin"), 0);
  ASSERT_TRUE(session.waitForOutcomes(1));
  // Awaiting the rest of the greeting, one second in: phase 1, not expired.
  EXPECT_EQ(session.read(session.m_idle), (std::vector<std::pair<int, bool>>{{1, false}}));
  EXPECT_EQ(session.read(session.m_errors),
            (std::vector<std::pair<int, int>>{{FtpError::kCanceled, 0}}));
}

// The server closes the data connection without sending a byte and answers 426. This is reported
// as an end with kIncomplete and 426, not as an error.
TEST_F(FtpClientTest, ATransferEndingWithoutCompletionIsReported) {
  int dataPort = 0;
  const int dataListener = listenOnLoopback(dataPort);
  FakeServer server([&](const FakeServer::Link& link) {
    if (!fakeLogin(link)) return;
    link.send("227 (127,0,0,1," + std::to_string(dataPort / 256) + "," +
              std::to_string(dataPort % 256) + ")\r\n");
    const int data = acceptWithin(dataListener);
    if (data < 0 || !link.expect("RETR")) return;
    link.send("150 opening\r\n");
    close(data);
    link.send("426 connection closed; transfer aborted\r\n");
    link.line();
  });
  RecordingSession session(addressFor(server.port()), reactor());
  ASSERT_EQ(session.startTransfer("/f.bin"), 0);
  ASSERT_TRUE(session.waitForOutcomes(1));
  close(dataListener);
  EXPECT_EQ(session.read(session.m_ends),
            (std::vector<std::pair<int, int>>{{FtpError::kIncomplete, 426}}));
  EXPECT_TRUE(session.read(session.m_errors).empty());
}

// After a refused RETR the server may keep that data connection; what it
// later does there belongs to no retrieval.
TEST_F(FtpClientTest, ALeftOverDataConnectionNeitherAddsDataNorEndsTheNextRetrieval) {
  int dataPort = 0;
  const int dataListener = listenOnLoopback(dataPort);
  const std::string passive = "227 (127,0,0,1," + std::to_string(dataPort / 256) + "," +
                              std::to_string(dataPort % 256) + ")\r\n";
  FakeServer server([&](const FakeServer::Link& link) {
    if (!fakeLogin(link) || !link.send(passive)) return;
    const int first = acceptWithin(dataListener);
    if (first < 0 || !link.expect("RETR /missing") || !link.send("550 no such file\r\n") ||
        !link.expect("PASV") || !link.send(passive))
      return;
    const int second = acceptWithin(dataListener);
    if (second < 0 || !link.expect("RETR /f.bin")) return;
    // The completion reply comes first; the file follows once the old
    // connection is gone.
    link.send("125 already open\r\n226 done\r\n");
    ::send(first, "junk", 4, MSG_NOSIGNAL);
    close(first);
    std::this_thread::sleep_for(200ms);
    ::send(second, "payload", 7, MSG_NOSIGNAL);
    close(second);
    link.line();
  });
  RecordingSession session(addressFor(server.port()), reactor());
  ASSERT_EQ(session.startTransfer("/missing"), 0);
  ASSERT_TRUE(session.waitForOutcomes(1));
  EXPECT_EQ(session.read(session.m_ends).back(), std::make_pair(FtpError::kRetrieveRefused, 550));
  ASSERT_EQ(session.startTransfer("/f.bin"), 0);
  ASSERT_TRUE(session.waitForOutcomes(2));
  close(dataListener);
  EXPECT_EQ(session.read(session.m_ends).back(), std::make_pair(0, 226));
  EXPECT_EQ(session.read(session.m_dataAtEnd).back(), "payload");
  EXPECT_TRUE(session.read(session.m_errors).empty());
}

// The ten codes from -1 to -11 other than -8 each have their own text, and -8 falls back to the
// generic text.
TEST(FtpErrorTextTest, EveryCodeHasItsOwnText) {
  std::vector<std::string> texts;
  for (int code : {-1, -2, -3, -4, -5, -6, -7, -9, -10, -11}) texts.push_back(ftpErrorText(code));
  std::sort(texts.begin(), texts.end());
  // After sorting, unique returns end only when no two texts are equal.
  EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end());
  EXPECT_STREQ(ftpErrorText(-8), "unknown FTP error");
}
