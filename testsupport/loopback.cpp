/*
 * Helpers that open, probe and wait on loopback TCP sockets, and the thread shell the fake servers
 * run in. listenOnLoopback and freeLoopbackPort both bind port 0 and read the system's choice back
 * with getsockname. LoopbackServer opens its listener in its initializer and then starts one
 * thread that runs the script; its stop flag is what readableWithin checks, so the script's waits
 * end once the server stops.
 */
#include "testsupport/loopback.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace testsupport {

int listenOnLoopback(int& port, int backlog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The zeroed address carries port 0, so the system picks a free port; getsockname then reads
  // back the one chosen, and on any failure the socket is closed and -1 returned.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

uint16_t freeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  uint16_t port = 0;
  // The port is released again at close, so another program may take it before the caller binds
  // it.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool acceptsConnections(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

bool isolateNetwork() {
  // A new network namespace starts with its loopback down, so its flags are read, IFF_UP is added
  // and they are written back; any failing step gives false.
  if (::unshare(CLONE_NEWNET) != 0) return false;
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::snprintf(request.ifr_name, sizeof request.ifr_name, "lo");
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP;
  up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  ::close(fd);
  return up;
}

bool readableWithin(int fd, const std::atomic<bool>& stop) {
  // 200 polls of 50 ms make the 10 s limit, and the stop flag is checked before each poll, so
  // stopping ends the wait within about 50 ms.
  for (int i = 0; i < 200 && !stop; ++i) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 50) > 0) return true;
  }
  return false;
}

LoopbackServer::LoopbackServer(std::function<void(LoopbackServer&)> script)
    : m_listener(listenOnLoopback(m_port)) {
  // The thread starts only after the initializer has set m_listener and m_port, so the script sees
  // both.
  m_thread = std::thread([this, script = std::move(script)] { script(*this); });
}

LoopbackServer::~LoopbackServer() {
  // The thread is joined before the listener is closed, so the script never works on a closed
  // descriptor.
  stop();
  if (m_listener >= 0) ::close(m_listener);
}

void LoopbackServer::stop() {
  // The flag is set before joining so that the script's ready() waits return false and the join
  // can finish.
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace testsupport
