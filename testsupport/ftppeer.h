#pragma once

// pyftpdlib (Debian's python) serving a folder on 127.0.0.1 at a port of the
// system's choice, for the FTP client's tests and benchmark. The server runs
// until this object goes, and at most a minute.

#include <filesystem>
#include <string>

#include "testsupport/pythonpeer.h"

namespace testsupport {

class FtpPeer : public PythonPeer {
 public:
  FtpPeer(const std::filesystem::path& root, const std::string& user, const std::string& password)
      : PythonPeer(script("ftp_peer.py"), {root.string(), user, password, "60"}) {}
};

}  // namespace testsupport
