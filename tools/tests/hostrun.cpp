/*
 * Builds and drives whole update runs of nyrahost for the tests. UpdateRunFixture::SetUp lays out
 * a scratch root with key, served and install folders. publish, offer and install then fill them,
 * and the start methods put an HTTP or FTP peer in front of the served folder. host forks and
 * execs nyrahost with a composed environment, and collectOutput watches its merged stdout and
 * stderr against a deadline and the stopWhen and resumeWhen hooks. The text is then parsed into a
 * HostRun. snapshot reads folders into path-to-bytes maps, and installedFiles and outside use it
 * for before-and-after comparisons.
 */
#include "tools/tests/hostrun.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <thread>

#include "testsupport/files.h"
#include "tools/mmzfixture/metamapsigner.h"
#include "update/md5context.h"
#include "update/tests/upgradedoubletest.h"

// Declared by hand so childEnvironment can copy the test's own environment.
extern char** environ;

namespace hostrun {

namespace {

using testsupport::readText;
using testsupport::writeText;

const std::string kData = std::string(VENDRAK_SOURCE_DIR) + "/update/tests/data/";
const std::string kScripts = std::string(VENDRAK_SOURCE_DIR) + "/tools/tests/data/";
constexpr const char* kFtpUser = "updater";
constexpr const char* kFtpPassword = "not-a-secret";

// The environment for a child: the test's own with the settings given on top.
std::vector<std::string> childEnvironment(const std::map<std::string, std::string>& settings) {
  // A variable's name is the text up to its first '='; an entry whose name is in settings is
  // dropped, so each overridden name appears once. Example: environ PATH=/bin, QXNYRA_KEY_DIR=/old
  // with settings {QXNYRA_KEY_DIR: /k} gives PATH=/bin, QXNYRA_KEY_DIR=/k.
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (!settings.count(name)) entries.push_back(text);
  }
  for (const auto& [name, value] : settings) entries.push_back(name + "=" + value);
  return entries;
}

// The pointers point into the strings' own buffers, so texts must outlive them and must not change
// size. The trailing nullptr is the terminator execve needs.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Reads the child's output line by line until it closes, handing each line
// to stopWhen and resumeWhen; kills the child when stopWhen says so or time
// runs out, and writes a line to its input when resumeWhen says so.
void collectOutput(int fd, int input, pid_t child, const HostOptions& options, HostRun& run) {
  // The deadline is fixed once; each poll waits only for the time left until it.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeLimitSeconds);
  std::string pending;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd poller{fd, POLLIN, 0};
    // No data before the deadline, or a failed poll, ends the run with SIGKILL and marks it
    // killed.
    if (left.count() <= 0 || poll(&poller, 1, int(left.count())) <= 0) {
      kill(child, SIGKILL);
      run.killed = true;
      break;
    }
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    // A read of 0 means every write end is closed, that is, the child ended; the parent closed its
    // own copy beforehand.
    if (got <= 0) break;
    pending.append(buffer, size_t(got));
    // Only complete lines are handed on; a partial line waits in pending for the next read.
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      run.output += line + "\n";
      // Once killed, neither hook is called again, but reading goes on until the pipe closes so no
      // output is lost.
      if (!run.killed && options.stopWhen && options.stopWhen(line)) {
        kill(child, SIGKILL);
        run.killed = true;
      }
      // Sent without SIGPIPE: nyrahost may have ended meanwhile.
      if (!run.killed && options.resumeWhen && options.resumeWhen(line))
        send(input, "\n", 1, MSG_NOSIGNAL);
    }
  }
  // A last line without a newline is kept as printed.
  run.output += pending;
}

}  // namespace

const Callback& HostRun::last() const {
  // Static, so the returned reference stays valid; code 0x7fff marks that no callback was printed.
  static const Callback none{"", 0x7fff, 0, ""};
  return callbacks.empty() ? none : callbacks.back();
}

const Callback* HostRun::find(int code, const std::string& name) const {
  // Returns the first match in printed order.
  for (const Callback& c : callbacks)
    if (c.code == code && (name.empty() || c.name == name)) return &c;
  return nullptr;
}

HostRun parseHostOutput(const std::string& output) {
  // regex_match needs the whole line to match; lines matching neither pattern stay only in output.
  static const std::regex callback(
      "callback user=42 name=\"(.*)\" code=(-?\\d+) value=(-?\\d+) flag=\\d+ text=\"(.*)\"");
  // Both the asynchronous and the Sync call are recorded as (result, errno), in printed order.
  static const std::regex update("QXNyra_UpdatePackage(Sync)? -> (\\d+) errno=(-?\\d+)");
  HostRun run;
  run.output = output;
  std::istringstream lines(output);
  std::smatch m;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, m, callback))
      run.callbacks.push_back({m[1], std::stoi(m[2]), std::stoi(m[3]), m[4]});
    else if (std::regex_match(line, m, update))
      run.updates.emplace_back(std::stoi(m[2]), std::stoi(m[3]));
  }
  return run;
}

std::string md5Text(const std::string& data) {
  Md5Context md5;
  md5.update(data.data(), data.size());
  // The returned string is built up to the terminating NUL, so the buffer holds one byte beyond
  // kTextLength.
  char text[Md5Context::kTextLength + 1];
  Md5Context::toText(md5.final(), text);
  return text;
}

std::string resourceLine(const std::string& name, const std::string& data,
                         const std::string& extra) {
  // resourceLine("b.txt", "beta") gives "resource b.txt { size 4, md5 <digest> }\n"; extra goes
  // right after the digest, so it must begin with ", ".
  return "resource " + name + " { size " + std::to_string(data.size()) + ", md5 " + md5Text(data) +
         extra + " }\n";
}

std::string bundleLine(const std::string& id, const std::string& file, const std::string& data,
                       const std::string& mime, const std::string& kind) {
  return "bundle " + id + " { mime " + mime + ", name " + file + ", size " +
         std::to_string(data.size()) + ", md5 " + md5Text(data) + ", " + kind + " }\n";
}

std::string zipBytes(const ziptest::ZipBuilder& archive) {
  const std::vector<uint8_t> bytes = archive.finish();
  return std::string(bytes.begin(), bytes.end());
}

Files snapshot(const fs::path& folder, const std::vector<std::string>& skip) {
  Files files;
  std::error_code error;
  // The error_code overloads keep an unreadable entry from throwing; an error ends the walk
  // instead.
  for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::end(it);
       it.increment(error)) {
    // Lexically: a link below the folder names itself, not where it leads.
    const std::string relative = it->path().lexically_relative(folder).string();
    bool skipped = false;
    // The whole relative path must match, so "nginx" skips only the top-level nginx folder.
    for (const std::string& name : skip) skipped = skipped || relative == name;
    if (skipped) {
      // Keeps the walk out of a skipped folder; a skipped file is simply not recorded.
      it.disable_recursion_pending();
    } else if (it->is_symlink()) {
      files[relative] = "->" + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      files[relative] = readText(it->path());
    }
  }
  return files;
}

HostileServer::HostileServer(const std::string& script, const std::vector<std::string>& arguments)
    : PythonPeer(kScripts + script, arguments) {}

void UpdateRunFixture::SetUp() {
  // The install folder lies several levels below root, so a name that climbs out with ".." still
  // lands inside the scratch folder.
  root = m_scratch.folder();
  keys = root / "keys";
  served = root / "served";
  source = served / "pkg";
  local = root / "home" / "player" / "games" / "install";
  fs::create_directories(keys);
  fs::create_directories(source);
  fs::create_directories(local);
  // The public key is copied under keys, which QXNYRA_KEY_DIR names in host.
  fs::copy_file(kData + "nyrademo.ElG", keys / "nyrademo.ElG");
}

std::string UpdateRunFixture::fileSource() const {
  // Quoted because the path goes into the metamap's source string as is.
  return "file://\"" + source.string() + "\"";
}

std::string UpdateRunFixture::fileLocator() const {
  std::string path = source.string();
  for (char& c : path)
    if (c == '/') c = '\\';
  return "file://" + path;
}

bool UpdateRunFixture::startHttp() {
  return m_nginx.start(root / "nginx", served);
}

std::string UpdateRunFixture::httpSource() const {
  // Valid only after startHttp, once the peer has its port.
  return "http://127.0.0.1:" + std::to_string(m_nginx.port()) + "/pkg";
}

bool UpdateRunFixture::startFtp() {
  // A port of 0 or less counts as not started; ftpSource dereferences m_ftp, so startFtp must come
  // first.
  m_ftp = std::make_unique<testsupport::FtpPeer>(served, kFtpUser, kFtpPassword);
  return m_ftp->port() > 0;
}

std::string UpdateRunFixture::ftpSource() const {
  return "ftp://127.0.0.1:" + std::to_string(m_ftp->port()) + "/pkg";
}

bool UpdateRunFixture::startSource(const std::string& kind, std::string& address) {
  if (kind == "http") {
    if (!startHttp()) return false;
    address = httpSource();
  } else if (kind == "ftp") {
    if (!startFtp()) return false;
    address = ftpSource();
  } else {
    // Any kind other than "http" or "ftp" means the plain folder, which needs no peer.
    address = fileSource();
  }
  return true;
}

std::string UpdateRunFixture::metamap(const std::string& body, const std::string& locatorSource,
                                      const std::string& version) {
  // Header, the locator naming locatorSource, and the package line, then body; version "1.1" gives
  // "win package nyrademo[1.1] { locator main }".
  return "<?nyra version=\"1.0\"?>\n"
         "mime zip = \"application/zip\";\n"
         "mime patch = \"application/rtpatch\";\n"
         "platform win = \"Win32\";\n"
         "locator main { source \"" +
         locatorSource + "\" }\nwin package nyrademo[" + version + "] { locator main }\n" + body;
}

void UpdateRunFixture::publish(const std::string& text, const std::string& privateKey) {
  // An empty privateKey means the package key kept with the test data.
  const std::string key = privateKey.empty() ? kData + "nyrademo.ElG.key" : privateKey;
  const auto signedText = mmzfixture::signMetamap(text, "nyrademo", "ElGamal", key.c_str());
  // On failure the ASSERT returns from publish before anything is written.
  ASSERT_TRUE(signedText.has_value());
  // The signed text is stored as nyrademo.mmm inside nyrademo.mmz.
  writeText(source / "nyrademo.mmz", mmzfixture::storedZip("nyrademo.mmm", *signedText));
}

void UpdateRunFixture::installMetamap() {
  fs::copy_file(source / "nyrademo.mmz", local / "nyrademo.mmz",
                fs::copy_options::overwrite_existing);
}

void UpdateRunFixture::offer(const std::string& name, const std::string& data) {
  writeText(source / name, data);
}

void UpdateRunFixture::install(const Files& files) {
  for (const auto& [name, data] : files) writeText(local / name, data);
}

HostRun UpdateRunFixture::host(const std::vector<std::string>& arguments,
                               const std::string& version, const HostOptions& options) {
  // The fixture's settings come first; options.environment is applied over them and may replace
  // any.
  std::map<std::string, std::string> settings = {
      {"QXNYRA_KEY_DIR", keys.string()},
      {"QXNYRA_PATCH_DIR", upgradedouble::folder("full")},
      {"UPGRADE_DOUBLE_LOG", (root / "double.log").string()},
      {"UPGRADE_DOUBLE_SCRIPT", (root / "double.script").string()},
      {"QXNYRA_FTP_USER", kFtpUser},
      {"QXNYRA_FTP_PASSWORD", kFtpPassword},
  };
  for (const auto& [name, value] : options.environment) settings[name] = value;
  std::vector<std::string> environment = childEnvironment(settings);
  std::vector<std::string> argv = {
      NYRAHOST_FILE, "--library", QXNYRA_LIBRARY_FILE,  "--package", "nyrademo", "--version",
      version,       "--root",    local.string() + "/", "--wait",    "60"};
  // The test's arguments follow the fixed ones.
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // Built before the fork so that the child allocates nothing.
  std::vector<char*> argvPointers = pointersTo(argv);
  std::vector<char*> environmentPointers = pointersTo(environment);

  HostRun run;
  // nyrahost's input stays open while it runs: a report it holds waits for a
  // line there.
  int output[2];
  int input[2];
  if (pipe(output) != 0) return run;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) {
    close(output[0]);
    close(output[1]);
    return run;
  }
  const pid_t child = fork();
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec.
    dup2(input[0], 0);
    dup2(output[1], 1);
    dup2(output[1], 2);
    close(input[0]);
    close(input[1]);
    close(output[0]);
    close(output[1]);
    // The soft and hard limits are the same; with SIGXFSZ ignored, a write past the limit fails
    // with EFBIG.
    if (options.fileSizeLimit) {
      const rlimit limit{rlim_t(*options.fileSizeLimit), rlim_t(*options.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, SIG_IGN);
    }
    execve(argvPointers[0], argvPointers.data(), environmentPointers.data());
    // A failed execve exits with 127 and no output.
    _exit(127);
  }
  // The parent drops the child's ends before the fork check, so on failure every descriptor is
  // closed. Otherwise read would never see the end of output.
  close(output[1]);
  close(input[0]);
  if (child < 0) {
    close(output[0]);
    close(input[1]);
    return run;
  }
  // Only output and killed are taken from collected; the rest comes from parsing.
  HostRun collected;
  collectOutput(output[0], input[1], child, options, collected);
  close(output[0]);
  close(input[1]);
  int status = 0;
  // Also reaps a child that was killed with SIGKILL.
  waitpid(child, &status, 0);
  run = parseHostOutput(collected.output);
  // Built with a sanitizer, nyrahost and the library report what it found.
  if (collected.output.find("Sanitizer") != std::string::npos ||
      collected.output.find("runtime error:") != std::string::npos)
    ADD_FAILURE() << "nyrahost reported a fault\n" << collected.output;
  run.killed = collected.killed;
  // A child ended by a signal, including SIGKILL from the test, reports -1.
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

Files UpdateRunFixture::installedFiles() const {
  // The run's transfer folder _xfer is left out.
  return snapshot(local, {"_xfer"});
}

Files UpdateRunFixture::outside() const {
  // The install folder is compared on its own; the peers write their own
  // logs and the patch library's stand-in its log.
  return snapshot(root, {"home/player/games/install", "nginx", "double.log", "double.script"});
}

}  // namespace hostrun
