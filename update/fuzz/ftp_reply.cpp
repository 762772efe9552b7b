// Control replies of a hostile or broken FTP server, fed line by line to the
// FTP control over a real control connection: greetings, multi-line replies,
// reply codes, passive replies in every form, through login, passive mode,
// retrieval and transfer. A passive reply makes the control open a data
// connection; the harness then plays that connection opening, so the retrieval
// replies are reached too.
//
// The process runs in a network namespace of its own, so that the data
// connections, aimed at whatever port a reply names, reach nothing else on the
// machine. Where the system refuses one, the harness refuses every data
// connection instead and the replies after a passive reply go unread.
//
// Checked: the control reports a stop once and calls no hook after it, and the
// commands it sends are whole lines of its own (no reply text gets into one).

#include <ace/Init_ACE.h>
#include <ace/Message_Block.h>
#include <ace/Reactor.h>
#include <ace/Select_Reactor.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "testsupport/loopback.h"
#include "update/ftpclient/ctlinfo.h"
#include "update/ftpclient/ftpsession.h"
#include "update/transfer/nyraaddress.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

class Session : public FtpSession {
 public:
  Session(const NyraAddress& address, ACE_Reactor* reactor, bool dataConnectionsAllowed)
      : FtpSession(address, reactor, false), m_dataAllowed(dataConnectionsAllowed) {}
  ~Session() override { cancel(); }

  void reset() {
    m_connects = 0;
    m_dataRequested = false;
    m_stops = 0;
  }
  // A passive reply asked for a data connection since the last call.
  bool takeDataRequest() { return std::exchange(m_dataRequested, false); }
  bool stopped() const { return m_stops > 0; }

  bool onConnecting(const char*, int) override {
    notStopped();
    // The first connection of a control is its control connection.
    if (m_connects++ == 0) return true;
    m_dataRequested = m_dataAllowed;
    return m_dataAllowed;
  }
  bool onReply(int, const char*, int) override { return notStopped(); }
  bool onBeginTransfer(int) override { return notStopped(); }
  bool onData(const void*, int) override { return notStopped(); }
  bool onEndTransfer(int, int) override { return notStopped(); }
  void onError(int, int) override { check(++m_stops == 1); }

 private:
  bool notStopped() const {
    check(m_stops == 0);
    return true;
  }

  bool m_dataAllowed;
  int m_connects = 0;
  bool m_dataRequested = false;
  int m_stops = 0;
};

struct Fixture {
  Fixture() : isolated(testsupport::isolateNetwork()) {
    ACE::init();
    int port = 0;
    listener = testsupport::listenOnLoopback(port, 64);
    check(listener >= 0);
    ::fcntl(listener, F_SETFL, O_NONBLOCK);
    address.parse(("ftp://127.0.0.1:" + std::to_string(port) + "/").c_str());
    session = new Session(address, &reactor, isolated);
  }

  // The server's side of the control connection that svc() has just started:
  // the reactor completes the connect, the listener gives the other end.
  int acceptControl() {
    for (int wait = 0; wait < 200; ++wait) {
      ACE_Time_Value tenMilliseconds(0, 10000);
      if (reactor.handle_events(tenMilliseconds) > 0) break;
    }
    pollfd entry{listener, POLLIN, 0};
    if (::poll(&entry, 1, 2000) != 1) return -1;
    const int server = ::accept(listener, nullptr, nullptr);
    if (server >= 0) ::fcntl(server, F_SETFL, O_NONBLOCK);
    return server;
  }

  // Data connections aimed at the listener's own port wait in its queue.
  void dropWaitingConnections() {
    for (int fd; (fd = ::accept(listener, nullptr, nullptr)) >= 0;) ::close(fd);
  }

  bool isolated;
  int listener = -1;
  NyraAddress address;
  ACE_Select_Reactor selectReactor;
  ACE_Reactor reactor{&selectReactor};
  Session* session = nullptr;  // kept to the end of the process
};

// Every command the control sends is one line of its own making.
void checkCommands(int server) {
  static std::string sent;
  sent.clear();
  char buffer[4096];
  for (ssize_t got; (got = ::recv(server, buffer, sizeof buffer, 0)) > 0;)
    sent.append(buffer, size_t(got));
  std::string_view rest(sent);
  while (!rest.empty()) {
    const size_t end = rest.find("\r\n");
    check(end != std::string_view::npos);
    const std::string_view command = rest.substr(0, end);
    check(command.find_first_of("\r\n") == std::string_view::npos);
    check(command.starts_with("USER ") || command.starts_with("PASS ") || command == "TYPE I" ||
          command == "PASV" || command.starts_with("RETR "));
    rest.remove_prefix(end + 2);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  Session& session = *fixture.session;
  session.reset();
  int server = -1;
  {
    FtpControl control(&session);
    // The control's connect message, run on this thread: svc() returns at the
    // empty block.
    check(control.post(FtpControl::kConnectControl) == 0);
    check(control.putq(new ACE_Message_Block(size_t{0})) != -1);
    control.svc();
    server = fixture.acceptControl();
    check(server >= 0);

    const char* text = reinterpret_cast<const char*>(data);
    for (size_t at = 0; at < size && !session.stopped();) {
      const char* end = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
      const size_t length = end ? size_t(end - (text + at)) + 1 : size - at;
      control.readLine(text + at, int(length));
      at += length;
      // The data connection of a fresh control is slot 0.
      if (session.takeDataRequest()) control.connected(0);
    }
    checkCommands(server);
    // The server closes first, as servers do.
    ::close(server);
  }
  fixture.dropWaitingConnections();
  return 0;
}
