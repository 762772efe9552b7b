#pragma once

// pyftpdlib (Debian's python) serving a folder on 127.0.0.1 at a port of the
// system's choice, for the FTP client's tests and benchmark. The server runs
// until this object closes its input, and at most a minute.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

class FtpPeer {
 public:
  FtpPeer(const std::filesystem::path& root, const std::string& user, const std::string& password) {
    int toPeer[2];
    int fromPeer[2];
    if (pipe(toPeer) != 0 || pipe(fromPeer) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toPeer[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromPeer[1], 1);
    posix_spawn_file_actions_addclose(&actions, toPeer[1]);
    posix_spawn_file_actions_addclose(&actions, fromPeer[0]);
    const std::string script = std::string(VENDRAK_SOURCE_DIR) + "/testsupport/ftp_peer.py";
    const std::string rootText = root.string();
    std::vector<char*> argv = {const_cast<char*>("/usr/bin/python3"),
                               const_cast<char*>(script.c_str()),
                               const_cast<char*>(rootText.c_str()),
                               const_cast<char*>(user.c_str()),
                               const_cast<char*>(password.c_str()),
                               const_cast<char*>("60"),
                               nullptr};
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(toPeer[0]);
    close(fromPeer[1]);
    m_input = toPeer[1];
    m_port = readPort(fromPeer[0]);
    close(fromPeer[0]);
  }
  ~FtpPeer() {
    if (m_input >= 0) close(m_input);
    if (m_pid > 0) {
      int status = 0;
      for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (waitpid(m_pid, &status, WNOHANG) == 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
      }
    }
  }
  int port() const { return m_port; }

 private:
  static int readPort(int fd) {
    std::string line;
    pollfd poller{fd, POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&poller, 1, 15000) == 1) {
      char buffer[64];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, n);
    }
    return std::atoi(line.c_str());
  }

  pid_t m_pid = -1;
  int m_input = -1;
  int m_port = 0;
};

}  // namespace testsupport
