#pragma once
// Listening sockets on 127.0.0.1 for the hand-written fake servers of the tests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

// A socket listening on 127.0.0.1 at a port of the system's choice, which is
// stored in `port`; -1 when none could be had.
inline int listenOnLoopback(int& port, int backlog = 4) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, backlog) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

// Waits up to 10 s for fd to become readable, in short steps so that `stop` (the
// end of the test) ends the wait early.
inline bool readableWithin(int fd, const std::atomic<bool>& stop) {
  for (int i = 0; i < 200 && !stop; ++i) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 50) > 0) return true;
  }
  return false;
}
