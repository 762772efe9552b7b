/*
 * Starts a Python script with pipes on its standard input and output, reads the port it prints on
 * its first line, and keeps the write end of its input. Closing that input in the destructor is
 * the peer's signal to end; the destructor then gives it about 5 s to exit before killing it.
 */
#pragma once

// A test peer written in Python (Debian's python3): a script that serves on
// 127.0.0.1, prints its port on its first line and runs until this object
// closes its input, or until the script's own time limit.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

class PythonPeer {
 public:
  PythonPeer(const std::string& scriptPath, const std::vector<std::string>& arguments) {
    int toPeer[2];
    int fromPeer[2];
    if (pipe(toPeer) != 0) return;
    if (pipe(fromPeer) != 0) {
      close(toPeer[0]);
      close(toPeer[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the toPeer read end becomes stdin and the fromPeer write end stdout; the
    // parent's ends are closed there so end-of-file can reach each side.
    posix_spawn_file_actions_adddup2(&actions, toPeer[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromPeer[1], 1);
    posix_spawn_file_actions_addclose(&actions, toPeer[1]);
    posix_spawn_file_actions_addclose(&actions, fromPeer[0]);
    std::vector<std::string> words = {"/usr/bin/python3", scriptPath};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends; with them open the peer would never see end of input once
    // m_input closes.
    close(toPeer[0]);
    close(fromPeer[1]);
    m_input = toPeer[1];
    m_port = readPort(fromPeer[0]);
    close(fromPeer[0]);
  }
  ~PythonPeer() {
    if (m_input >= 0) close(m_input);
    if (m_pid > 0) {
      int status = 0;
      // 100 checks 50 ms apart give the peer about 5 s to end by itself after its input closes.
      for (int i = 0; i < 100 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (waitpid(m_pid, &status, WNOHANG) == 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
      }
    }
  }
  PythonPeer(const PythonPeer&) = delete;
  PythonPeer& operator=(const PythonPeer&) = delete;

  // 0 when the peer did not start.
  int port() const { return m_port; }

  // A script of testsupport/.
  static std::string script(const char* name) {
    return std::string(VENDRAK_SOURCE_DIR) + "/testsupport/" + name;
  }

 private:
  static int readPort(int fd) {
    std::string line;
    pollfd poller{fd, POLLIN, 0};
    // Reads until a newline arrives or 15 s pass without data; atoi takes the leading digits, so
    // "8080\n" gives 8080 and no output gives 0.
    while (line.find('\n') == std::string::npos && poll(&poller, 1, 15000) == 1) {
      char buffer[64];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      line.append(buffer, size_t(n));
    }
    return std::atoi(line.c_str());
  }

  pid_t m_pid = -1;
  int m_input = -1;
  int m_port = 0;
};

}  // namespace testsupport
