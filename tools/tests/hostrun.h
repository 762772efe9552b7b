#pragma once

// Whole update runs through nyrahost, the way an outside host program drives
// libqxnyra.so: a scratch install folder and a source folder, the peers that
// serve it (nginx, pyftpdlib, small hostile servers of the tests' own), the
// signed metamap the source offers, nyrahost run with settings and limits of
// the test's choosing, its printed callbacks parsed, and the checks that
// matter after a run: the install folder byte for byte, and nothing written
// outside it.

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/ftppeer.h"
#include "testsupport/nginxpeer.h"
#include "testsupport/pythonpeer.h"
#include "testsupport/tempfolder.h"
#include "testsupport/ziptestsupport.h"

namespace hostrun {

namespace fs = std::filesystem;

// Files below a folder by their path relative to it, with their bytes.
using Files = std::map<std::string, std::string>;

struct Callback {
  std::string name;
  int code;
  int value;
  std::string text;
};

// What nyrahost printed: every callback, and the result and error number of
// every update call.
struct HostRun {
  std::string output;
  std::vector<Callback> callbacks;
  std::vector<std::pair<int, int>> updates;
  int exitStatus = -1;  // nyrahost's exit code; -1 when it did not exit
  bool killed = false;  // stopped by the test (stopWhen) or the time limit

  int result() const { return updates.empty() ? -1 : updates.front().first; }
  int error() const { return updates.empty() ? -1 : updates.front().second; }
  // The last callback; one of code 0x7fff when there was none.
  const Callback& last() const;
  // The first callback of that code and name (any name when empty).
  const Callback* find(int code, const std::string& name = "") const;
};

HostRun parseHostOutput(const std::string& output);

// How nyrahost runs besides its arguments.
struct HostOptions {
  // Settings added to the test's environment (and to the fixture's own).
  std::map<std::string, std::string> environment;
  // RLIMIT_FSIZE for nyrahost, with SIGXFSZ ignored: a write past it fails
  // with EFBIG, the way a full disk fails one.
  std::optional<uint64_t> fileSizeLimit;
  // Called with each line nyrahost prints; true kills nyrahost at once
  // (SIGKILL), as a power cut or a killed process would stop a run.
  std::function<bool(const std::string& line)> stopWhen;
  // Called with each line nyrahost prints; true lets a report it holds
  // (--pause-at-code) go on, after the test did what it wanted done there.
  std::function<bool(const std::string& line)> resumeWhen;
  // nyrahost is killed when it runs longer than this.
  int timeLimitSeconds = 120;
};

// A metamap line for a resource with its size and digest.
std::string resourceLine(const std::string& name, const std::string& data,
                         const std::string& extra = "");
// A metamap line for a bundle; kind is "autoextract", "bootstrap", ...
std::string bundleLine(const std::string& id, const std::string& file, const std::string& data,
                       const std::string& mime, const std::string& kind);
std::string zipBytes(const ziptest::ZipBuilder& archive);
std::string md5Text(const std::string& data);

// Every file below folder with its bytes; symbolic links are listed with
// their target prefixed by "->". Folders named in skip (relative to folder)
// are left out with everything below them.
Files snapshot(const fs::path& folder, const std::vector<std::string>& skip = {});

// A small Python server of the tests' own (a script in tools/tests/data),
// started on 127.0.0.1 with the arguments given. The script prints its port
// on its first line and runs until its standard input closes (the object
// goes away) or its own time limit runs out.
class HostileServer : public testsupport::PythonPeer {
 public:
  HostileServer(const std::string& script, const std::vector<std::string>& arguments);
};

// The scratch layout of one test: the install folder (a few folders deep,
// so that a name that climbs out of it still lands inside the scratch
// folder, where the test sees it), the key folder, and the folder the
// source serves.
class UpdateRunFixture : public ::testing::Test {
 protected:
  void SetUp() override;

  // The source kinds: a folder, nginx and pyftpdlib serving `served`.
  std::string fileSource() const;
  std::string fileLocator() const;  // the same folder, as a metamap writes it
  bool startHttp();
  std::string httpSource() const;
  bool startFtp();
  std::string ftpSource() const;
  // "file", "http" or "ftp": the source the host names; false when its peer
  // did not start.
  bool startSource(const std::string& kind, std::string& address);

  // The package's metamap: its files and bundles, the source its locator
  // names, and the package version.
  static std::string metamap(const std::string& body, const std::string& locatorSource,
                             const std::string& version = "1.0");
  // The metamap as the source offers it, signed with the package's key.
  void publish(const std::string& text, const std::string& privateKey = "");
  // The same metamap as the installed one in the install folder.
  void installMetamap();
  // A file the source offers.
  void offer(const std::string& name, const std::string& data);
  // Files in the install folder.
  void install(const Files& files);

  // Runs nyrahost on the built library for package nyrademo, installed at
  // version, in the install folder. The patch library's stand-in logs to
  // root/double.log and follows the script root/double.script, if any.
  HostRun host(const std::vector<std::string>& arguments, const std::string& version = "1.0",
               const HostOptions& options = {});

  // The install folder without its transfer folder.
  Files installedFiles() const;
  // Everything of the scratch folder outside the install folder that a run
  // could write to: the snapshot to compare before and after a run.
  Files outside() const;

  testsupport::TempFolder m_scratch;
  fs::path root, keys, served, source, local;

 private:
  testsupport::NginxPeer m_nginx;
  std::unique_ptr<testsupport::FtpPeer> m_ftp;
};

}  // namespace hostrun
