#pragma once

// HTTP and FTP servers on 127.0.0.1 that misbehave for one file (never
// answer, drip its bytes, flood, stall half-way, never complete) and serve
// the other files of their folder well; see hostile_peer.py. Each runs until
// this object goes, and at most a minute.

#include <filesystem>
#include <string>

#include "testsupport/pythonpeer.h"

namespace testsupport {

class HostilePeer : public PythonPeer {
 public:
  enum class Protocol { kHttp, kFtp };

  // behaviour: "silent", "drip", "flood", "stall", "no226" or "mute";
  // target: the name of the file it applies to; a drip sends one byte every
  // dripSeconds.
  HostilePeer(Protocol protocol, const std::filesystem::path& root, const std::string& behaviour,
              const std::string& target, double dripSeconds = 0.5)
      : PythonPeer(script("hostile_peer.py"),
                   {protocol == Protocol::kHttp ? "http" : "ftp", root.string(), behaviour, target,
                    std::to_string(dripSeconds)}),
        m_protocol(protocol) {}

  // The address of the folder it serves, for a metamap or a host.
  std::string address() const {
    return std::string(m_protocol == Protocol::kHttp ? "http" : "ftp") +
           "://127.0.0.1:" + std::to_string(port());
  }

 private:
  Protocol m_protocol;
};

}  // namespace testsupport
