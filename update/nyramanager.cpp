#include "update/nyramanager.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

#include "platform/os/text.h"
#include "update/localfiles/nyraconfinedname.h"
#include "update/localfiles/nyrafileoperations.h"
#include "update/localfiles/nyralocalfiles.h"
#include "update/localfiles/nyramovejournal.h"
#include "update/localfiles/nyrarootlock.h"
#include "update/model/nyramap.h"
#include "update/nyraerrors.h"
#include "update/nyrahostreports.h"
#include "update/nyraresult.h"

namespace {

constexpr size_t kResultTextSize = 96;
constexpr size_t kErrorTextLimit = 88;
constexpr int kPathBufferSize = 260;
constexpr int kNoTransferPath = 20;  // the transfer folder's path cannot be built
constexpr int kRunFailed = -9;
constexpr int kMoveFailed = -8;
constexpr int kMoveFailedValue = -13;

const char* const kResultTexts[] = {
    nullptr,
    "Ok",
    "Update in progress",
    "Package update needed",
    "Bootstrap update needed",
    "Map not found or was not loaded",
    "Map has no resources",
    "Busy / invalid state",
    "Unable to access source locators",
    "Map syntax or semantic error",
    "Map integrity problem",
    "Logic error",
    "External processing error",
    "Canceled by user",
    "Postverify failed",
};

// The process's command line as one text, the way a self-update restarts it.
std::string processCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string line;
  size_t start = 0;
  while (start < raw.size()) {
    size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    const std::string argument = raw.substr(start, end - start);
    if (!line.empty()) line += ' ';
    const bool quote = argument.empty() || argument.find_first_of(" \t") != std::string::npos;
    line += quote ? '"' + argument + '"' : argument;
    start = end + 1;
  }
  return line;
}

// The refusal of a run whose own place below the local root (as named) is
// a symbolic link.
std::string plantedLinkText(const std::string& name) {
  return "refused: " + name +
         " in the local root folder is a symbolic link; remove it, then start the update again";
}

// Writes characters while they fit; the terminator is always kept in room.
class PathWriter {
 public:
  PathWriter(char* buffer, int size) : m_buffer(buffer), m_size(size) {}

  void append(std::string_view text) {
    for (char c : text) {
      if (m_length + 1 >= m_size) {
        m_overflow = true;
        return;
      }
      m_buffer[m_length++] = c;
    }
  }
  int room() const { return m_size - m_length; }
  int finish() {
    m_buffer[m_length] = '\0';
    return m_overflow ? -1 : m_length;
  }

 private:
  char* m_buffer;
  int m_size;
  int m_length = 0;
  bool m_overflow = false;
};

// A path below the local root in one spelling: backslashes, no separator at
// either end, the package root's ".\" for none.
std::string belowRoot(std::string_view packageRoot, std::string_view name) {
  std::string path(packageRoot == ".\\" ? std::string_view() : packageRoot);
  if (!path.empty() && !name.empty()) path += '\\';
  path += name;
  for (char& c : path)
    if (c == '/') c = '\\';
  const size_t first = path.find_first_not_of('\\');
  const size_t last = path.find_last_not_of('\\');
  return first == std::string::npos ? std::string() : path.substr(first, last - first + 1);
}

// Whether path is that place or lies below it.
bool atOrBelow(std::string_view path, std::string_view place) {
  return !place.empty() && path.size() >= place.size() &&
         os::equalNoCase(path.substr(0, place.size()), place) &&
         (path.size() == place.size() || path[place.size()] == '\\');
}

}  // namespace

NyraManager::NyraManager() : m_restartCommandLine(processCommandLine()) {}

NyraManager::~NyraManager() {
  // The worker threads work on the map's targets: they end first. The map
  // goes before the run, since its targets may still report as they go.
  m_run.shutDown();
  exchangeMap(nullptr);
}

void NyraManager::cancelAndWaitForRun() {
  if (m_run.m_runMode == NyraRun::kIdle) return;
  cancel();
  // The run's end signals the event; the mode is checked again on every
  // wake-up because the run may end between the test and the wait.
  while (m_run.m_runMode != NyraRun::kIdle) m_runEndEvent.wait(100);
}

void NyraManager::storeSetting(std::string& field, std::string value) {
  std::lock_guard guard(m_lock);
  std::lock_guard settings(m_settingsLock);
  field = std::move(value);
}

void NyraManager::setLocalRootPath(const char* path) {
  std::string root = path ? path : "";
  if (!root.empty() && root.back() != '\\' && root.back() != '/') root += '\\';
  storeSetting(m_localRoot, std::move(root));
}

void NyraManager::setPackageName(const char* name) {
  storeSetting(m_packageName, name ? name : "");
}

void NyraManager::setPackageVersion(const char* version) {
  storeSetting(m_packageVersion, version ? version : "");
}

void NyraManager::setRestartCommandLine(const char* commandLine) {
  storeSetting(m_restartCommandLine, commandLine ? commandLine : "");
}

void NyraManager::setSourceAddress(const char* text) {
  const NyraAddress address(text);
  std::lock_guard guard(m_lock);
  std::lock_guard settings(m_settingsLock);
  m_sourceAddress = address;
}

void NyraManager::addServerPriority(const char* name) {
  const std::string lower = os::toLowerAscii(name ? name : "");
  std::lock_guard guard(m_lock);
  std::lock_guard settings(m_settingsLock);
  for (const std::string& known : m_serverPriorities)
    if (known == lower) return;
  m_serverPriorities.push_back(lower);
}

void NyraManager::setMonitor(NyraProgressMonitor* monitor) {
  std::lock_guard guard(m_lock);
  m_monitor = monitor;
  m_run.monitorChanged();
}

std::string NyraManager::localRoot() const {
  std::lock_guard settings(m_settingsLock);
  return m_localRoot;
}

std::string NyraManager::packageName() const {
  std::lock_guard settings(m_settingsLock);
  return m_packageName;
}

std::string NyraManager::packageVersion() const {
  std::lock_guard settings(m_settingsLock);
  return m_packageVersion;
}

std::string NyraManager::restartCommandLine() const {
  std::lock_guard settings(m_settingsLock);
  return m_restartCommandLine;
}

NyraAddress NyraManager::sourceAddress() const {
  std::lock_guard settings(m_settingsLock);
  return m_sourceAddress;
}

std::vector<std::string> NyraManager::serverPriorities() const {
  std::lock_guard settings(m_settingsLock);
  return m_serverPriorities;
}

std::string NyraManager::attention() {
  std::lock_guard guard(m_lock);
  const std::shared_ptr<NyraMap> current = map();
  const NyraPackage* package = current ? current->firstPackage() : nullptr;
  return package ? package->m_attention : std::string();
}

int NyraManager::ensureMap() {
  NyraHostReports reports;
  const int result = ensureMap(reports);
  reports.deliver(m_run.monitor());
  return result;
}

int NyraManager::ensureMap(NyraHostReports& reports) {
  std::lock_guard guard(m_lock);
  if (!map()) {
    try {
      exchangeMap(std::make_shared<NyraMap>(this));
    } catch (const std::bad_alloc&) {
      setNyraErrorNumber(NyraError::kNoMemory);
      return kNyraFailed;
    }
  }
  // Answers 1 at once when the map already holds a package; a successful
  // load replaces the map object.
  return loadMetamap(false, reports);
}

std::shared_ptr<NyraMap> NyraManager::map() const {
  std::lock_guard guard(m_mapPointerLock);
  return m_map;
}

std::shared_ptr<NyraMap> NyraManager::exchangeMap(std::shared_ptr<NyraMap> map) {
  std::lock_guard guard(m_lock);
  std::lock_guard pointer(m_mapPointerLock);
  m_map.swap(map);
  return map;
}

int NyraManager::updatePackage(bool checkOnly, bool synchronous) {
  // The threads of the run before may still be on their way out; those of a
  // run that is still going are not waited for.
  if (m_run.m_runMode != NyraRun::kIdle || !m_run.awaitEndedThreads()) return kNyraBusy;
  int result;
  NyraHostReports reports;
  {
    // The local metamap loads only while no run is active, and a run begins
    // under the same lock: a second start cannot reload what a run that has
    // just begun works with.
    std::lock_guard guard(m_lock);
    if (m_run.m_runMode != NyraRun::kIdle) return kNyraBusy;
    // A run that was killed while it moved files is undone first, so that
    // the package is whole before anything reads it.
    result = claimLocalRoot(reports);
    if (result == kNyraOk) {
      ensureMap(reports);
      const std::shared_ptr<NyraMap> current = map();
      if (!current) {
        setNyraErrorNumber(NyraError::kNoMemory);
        result = kNyraFailed;
      } else {
        if (m_run.takePendingReset()) current->resetVerifies();
        result = m_run.beginUpdate(checkOnly);
      }
      if (result != kNyraOk) m_run.unlockRoot();
    }
  }
  // The load's reports reach the host before anything of the run does.
  const int error = nyraErrorNumber();
  reports.deliver(m_run.monitor());
  setNyraErrorNumber(error);
  if (result != kNyraOk) return result;
  result = m_run.launchUpdate();
  return result == kNyraInProgress && synchronous ? m_run.waitForEnd() : result;
}

void NyraManager::reportRefusal(int code, int value, const std::string& text,
                                NyraHostReports& reports) {
  NyraStatus status;
  status.code = code;
  status.text = text.c_str();
  status.value = value;
  reports.add(packageName().c_str(), status);
  setNyraErrorNumber(value);
}

int NyraManager::claimLocalRoot(NyraHostReports& reports) {
  const std::string root = localRoot();
  std::string shown = root == ".\\" || root.empty() ? "." : root;
  if (shown.size() > 1 && (shown.back() == '\\' || shown.back() == '/')) shown.pop_back();
  switch (m_run.lockRoot(root)) {
    case NyraRootLock::Outcome::kTaken: break;
    case NyraRootLock::Outcome::kBusy:
      reportRefusal(kRunFailed, NyraError::kBusy, "another update is running in " + shown, reports);
      return kNyraBusy;
    case NyraRootLock::Outcome::kLinked:
      reportRefusal(kRunFailed, NyraError::kAccess, plantedLinkText(NyraRootLock::kLockFile),
                    reports);
      return kNyraFailed;
    case NyraRootLock::Outcome::kFailed: {
      const int error = nyraErrorNumber();
      reportRefusal(kRunFailed, error,
                    "unable to lock " + shown + " for the update: " + nyraErrorText(error),
                    reports);
      return kNyraFailed;
    }
  }
  const std::string link = NyraMoveJournal::plantedLink(root);
  NyraMoveJournal::Stuck stuck;
  if (!link.empty()) {
    reportRefusal(kRunFailed, NyraError::kAccess, plantedLinkText(link), reports);
  } else if (!NyraMoveJournal::recover(root, m_run.fileOperations(), stuck)) {
    reportRefusal(kMoveFailed, kMoveFailedValue, NyraMoveJournal::startRefusal(stuck), reports);
  } else {
    return kNyraOk;
  }
  m_run.unlockRoot();
  return kNyraFailed;
}

std::string NyraManager::ownPlaceOf(std::string_view path, std::string_view packageRoot) {
  const std::string below = belowRoot("", path);
  if (atOrBelow(below, kTransferDirName)) return std::string("folder ") + kTransferDirName;
  if (atOrBelow(below, NyraRootLock::kLockFile))
    return std::string("file ") + NyraRootLock::kLockFile;
  const std::string packageTransfer = belowRoot(packageRoot, kTransferDirName);
  if (packageTransfer != kTransferDirName && atOrBelow(below, packageTransfer))
    return "folder " + packageTransfer;
  return {};
}

std::string NyraManager::ownPlaceOfName(std::string_view name) const {
  const std::string packageRoot = packageRootPath();
  return ownPlaceOf(belowRoot(packageRoot, name), packageRoot);
}

std::string NyraManager::packageRootPath() const {
  const std::shared_ptr<NyraMap> current = map();
  const NyraPackage* package = current ? current->firstPackage() : nullptr;
  if (!package || !package->m_rootPath) return std::string();
  return package->m_rootPath->path;
}

int NyraManager::makeLocalPath(const char* fileName, char* buffer, int size, bool withTransferDir,
                               bool withPackageRoot) {
  if (!buffer || size < 2) return 0;
  const std::string root = localRoot();
  std::string packageRoot = withPackageRoot ? packageRootPath() : std::string();
  if (packageRoot == ".\\") packageRoot.clear();
  const std::string_view name = fileName ? fileName : "";
  // The package root and the file name come from a downloaded metamap: they
  // may only name places below the local root.
  if (!isConfinedName(packageRoot) || !isConfinedName(name)) {
    buffer[0] = '\0';
    setNyraErrorNumber(NyraError::kInvalid);
    return -1;
  }
  // Nor may they name the update's own files.
  if (!ownPlaceOf(belowRoot(packageRoot, name), packageRoot).empty()) {
    buffer[0] = '\0';
    setNyraErrorNumber(NyraError::kInvalid);
    return -1;
  }
  if (!componentsFitNameLimit(packageRoot) || !componentsFitNameLimit(name)) {
    buffer[0] = '\0';
    setNyraErrorNumber(NyraError::kNameTooLong);
    return -1;
  }
  PathWriter out(buffer, size);
  if (!root.empty() && root != ".\\") out.append(root);
  if (out.room() >= 2 && !packageRoot.empty()) {
    out.append(packageRoot);
    out.append("\\");
  }
  if (withTransferDir) {
    out.append(kTransferDirName);
    out.append("\\");
  }
  out.append(name);
  const int length = out.finish();
  if (length < 0) setNyraErrorNumber(NyraError::kNameTooLong);
  return length;
}

bool NyraManager::createTransferDirectory() {
  char path[kPathBufferSize];
  // Cleared first so that only this call's refusal of a name can leave 22;
  // a path that does not fit gives 20.
  setNyraErrorNumber(NyraError::kNone);
  const int length = makeLocalPath("", path, kPathBufferSize, true);
  if (length <= 0) {
    if (nyraErrorNumber() != NyraError::kInvalid) setNyraErrorNumber(kNoTransferPath);
    return false;
  }
  path[length - 1] = '\0';
  // The local root's transfer folder holds the run's journal and fetched
  // metamap, the package's the fetched files; a folder made here has its
  // name synced into the folder above it before anything in it is relied
  // on. A link planted in either's place is no folder to write in.
  NyraLocalFiles files(localRoot());
  NyraFileOperations& operations = m_run.fileOperations();
  std::vector<std::string> folders = {files.root() + kTransferDirName};
  if (folders.front() != path) folders.emplace_back(path);
  for (const std::string& folder : folders) {
    // One that may have been made here has its name synced.
    const bool existed = files.presence(folder.c_str()) == NyraLocalFiles::Presence::There;
    if (!files.createFolder(folder.c_str()) || (!existed && !operations.syncNames(files, {folder})))
      return false;
  }
  return true;
}

const char* NyraManager::resultText(int code, int systemError) {
  thread_local char text[kResultTextSize];
  if (code >= 1 && code <= kNyraPostverifyFailed) {
    std::snprintf(text, sizeof text, "%s", kResultTexts[code]);
  } else if (code == kNyraFailed) {
    const int number = systemError != 0 ? systemError : nyraErrorNumber();
    std::string reason = nyraErrorText(number);
    if (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back())))
      reason.pop_back();
    if (reason.size() > kErrorTextLimit) reason.resize(kErrorTextLimit);
    std::snprintf(text, sizeof text, "Error: %s", reason.c_str());
  } else {
    std::snprintf(text, sizeof text, "Undefined result value: %d", code);
  }
  return text;
}
