#pragma once
// Listening sockets on 127.0.0.1 and the shell of the hand-written fake servers of
// the tests, for the answers real servers never give.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace testsupport {

// A socket listening on 127.0.0.1 at a port of the system's choice, which is
// stored in `port`; -1 when none could be had.
int listenOnLoopback(int& port, int backlog = 4);

// A port nothing listens on right now: bound by the system, then released; 0
// when none could be had.
uint16_t freeLoopbackPort();

// Whether something accepts connections at the port of 127.0.0.1.
bool acceptsConnections(uint16_t port);

// Moves the calling thread into a network namespace of its own whose loopback
// is up: from then on its connections, to any address and port, reach only
// its own listeners. False when the system refuses (it takes root).
bool isolateNetwork();

// Waits up to 10 s for fd to become readable, in short steps so that `stop` (the
// end of the test) ends the wait early.
bool readableWithin(int fd, const std::atomic<bool>& stop);

// A listener on 127.0.0.1 and one thread that runs the server's script against
// it. Stopping ends the script's waits early and joins the thread, so a server
// declares this member last: it then stops before the rest of it goes away.
class LoopbackServer {
 public:
  explicit LoopbackServer(std::function<void(LoopbackServer&)> script);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return m_port; }
  int listener() const { return m_listener; }
  // For the script: waits up to 10 s for fd to become readable; false once the
  // server is stopping.
  bool ready(int fd) const { return readableWithin(fd, m_stop); }
  bool stopping() const { return m_stop; }
  // Ends the script and joins its thread; what it recorded can be read after.
  void stop();

 private:
  int m_port = 0;
  int m_listener = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace testsupport
