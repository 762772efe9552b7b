#pragma once

// nginx serving a folder on 127.0.0.1, for the HTTP transfer tests and its
// benchmark. It runs in the foreground as one process with everything (pid,
// logs, temporary folders) under a work folder, and is stopped by the
// destructor.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "testsupport/loopback.h"

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

class NginxPeer {
 public:
  NginxPeer() = default;
  NginxPeer(const NginxPeer&) = delete;
  NginxPeer& operator=(const NginxPeer&) = delete;
  ~NginxPeer() { stop(); }

  // Serves root from a port of its own; false when nginx could not be
  // started. Another program may take the chosen port before nginx binds
  // it: then a new one is tried.
  bool start(const fs::path& workFolder, const fs::path& root) {
    fs::create_directories(workFolder / "temp");
    for (int attempt = 0; attempt < 5 && m_pid <= 0; ++attempt) {
      m_port = freeLoopbackPort();
      if (m_port == 0) continue;
      const fs::path config = workFolder / "nginx.conf";
      writeConfig(config, workFolder, root);
      if (!launch(workFolder, config) || !awaitReady()) stop();
    }
    return m_pid > 0;
  }

  void stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    if (!reaped(std::chrono::seconds(5))) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
  }

  uint16_t port() const { return m_port; }

 private:
  void writeConfig(const fs::path& config, const fs::path& work, const fs::path& root) const {
    const std::string temp = (work / "temp").string();
    std::ofstream out(config);
    out << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
        << "pid " << (work / "nginx.pid").string() << ";\n"
        << "error_log stderr error;\n"
        << "events { worker_connections 64; }\n"
        << "http {\n  access_log off;\n"
        << "  client_body_temp_path " << temp << "/body;\n"
        << "  proxy_temp_path " << temp << "/proxy;\n"
        << "  fastcgi_temp_path " << temp << "/fastcgi;\n"
        << "  uwsgi_temp_path " << temp << "/uwsgi;\n"
        << "  scgi_temp_path " << temp << "/scgi;\n"
        << "  server {\n    listen 127.0.0.1:" << m_port << ";\n"
        << "    root " << root.string() << ";\n  }\n}\n";
  }

  bool launch(const fs::path& work, const fs::path& config) {
    const std::string prefix = work.string() + "/";
    const std::string configText = config.string();
    const char* argv[] = {"/usr/sbin/nginx", "-p", prefix.c_str(),     "-e",
                          "stderr",          "-c", configText.c_str(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return false;
    m_pid = pid;
    return true;
  }

  // Up to 10 s for the port to answer; false when nginx ended (its port was
  // taken) or never answered.
  bool awaitReady() {
    for (int i = 0; i < 200; ++i) {
      if (reaped(std::chrono::milliseconds(0))) {
        m_pid = -1;
        return false;
      }
      if (acceptsConnections(m_port)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  bool reaped(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) return true;
      if (limit.count() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }

  pid_t m_pid = -1;
  uint16_t m_port = 0;
};

}  // namespace testsupport
