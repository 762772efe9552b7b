// Loading the package's metamap: the ".mmm" text inside the ".mmz" archive,
// either the local copy or one a run fetched into the transfer folder. The
// new map replaces the current one only after its signature, its version and
// its bundle sequences have been checked.

#include <cstdio>
#include <new>
#include <string>

#include "platform/os/text.h"
#include "update/nyrabuilder.h"
#include "update/nyraerrors.h"
#include "update/nyrafolders.h"
#include "update/nyramanager.h"
#include "update/nyramap.h"
#include "update/nyramapload.h"
#include "update/nyraresult.h"
#include "update/zipman/nyrazipentrystream.h"

namespace {

constexpr int kPathCapacity = 260;
constexpr size_t kMaxPackageNameInFile = 255;
constexpr int kMetamapReport = -6;
constexpr int kSemanticFailure = -11;
constexpr int kNameMismatch = -15;
constexpr int kRunCommand = 21;

// The archive's folder and file name, and the entry that holds the text: the
// file name with its extension replaced by ".mmm".
struct MetamapFile {
  std::string folder;
  std::string archive;
  std::string entry;
};

MetamapFile splitMetamapPath(const std::string& path) {
  MetamapFile file;
  const size_t slash = path.find_last_of("\\/");
  file.folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  file.archive = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = file.archive.rfind('.');
  file.entry = (dot == std::string::npos ? file.archive : file.archive.substr(0, dot)) + ".mmm";
  return file;
}

}  // namespace

bool NyraMap::checkVersion(const char* type, const char* version) {
  return NyraMapBuilder::versionAccepted(type, version);
}

int NyraMap::createMetamapResource() {
  std::lock_guard guard(m_mapLock);
  m_metamapRecord.metamapResource.reset();
  std::unique_ptr<NyraResource> resource(new (std::nothrow) NyraResource());
  if (!resource) {
    setNyraErrorNumber(NyraError::kNoMemory);
    return 0;
  }
  resource->fromMetamap = false;
  const std::string packageName = m_manager ? m_manager->packageName() : std::string();
  resource->name = packageName.substr(0, kMaxPackageNameInFile) + ".mmz";
  // The metamap lies beside the package root, not inside it: its paths are
  // built while the map shows no package.
  std::unique_ptr<NyraPackage> first;
  if (!m_packages.empty()) first = std::move(m_packages.front());
  NyraTarget* target = ensureTarget(m_manager, resource.get());
  const bool havePaths = target && target->targetPath() && target->transferPath();
  if (first) m_packages.front() = std::move(first);
  if (!havePaths) {
    setNyraErrorNumber(NyraError::kNoMemory);
    return 0;
  }
  m_metamapRecord.metamapResource = std::move(resource);
  return 1;
}

void NyraMap::reportMetamap(const char* file, const char* text, int value) {
  NyraProgressMonitor* progress = monitor();
  if (!progress) return;
  NyraStatus status;
  status.code = kMetamapReport;
  status.text = text;
  status.value = value;
  try {
    progress->report(file, &status);
  } catch (...) {
    // The host's fault must not end the load.
  }
}

int NyraMap::reportParseFailure(const char* file, const NyraMapBuilder& builder) {
  char text[512];
  const int32_t code = builder.errorCode();
  if (builder.hasError() && code >= 0) {
    std::snprintf(text, sizeof text, "Line %d syntax error: %s", builder.errorLine(),
                  builder.errorMessage().c_str());
    reportMetamap(file, text, kSemanticFailure);
    return kNyraMapSyntaxError;
  }
  if (code == NyraMapBuilder::kProcessBinaryRefused)
    std::snprintf(text, sizeof text, "illegal process binary");
  else if (code == NyraMapBuilder::kSignatureFailed)
    std::snprintf(text, sizeof text, "metamap corrupted or signature missing");
  else if (code == NyraMapBuilder::kVersionRefused)
    std::snprintf(text, 120, "metamap version error.  nyra vers '%s', xml type '%s'",
                  builder.version().c_str(), builder.metamapType().c_str());
  else
    std::snprintf(text, sizeof text, "metamap parse: system error");
  reportMetamap(file, text, code);
  setNyraErrorNumber(code);
  return kNyraFailed;
}

std::unique_ptr<NyraMap> NyraMap::readMetamap(const std::string& file, int& failure) {
  const MetamapFile parts = splitMetamapPath(file);
  NyraZipEntryStream entry;
  entry.fileManager().setBaseFolder(parts.folder.c_str());
  setNyraErrorNumber(NyraError::kNone);
  if (!entry.fileManager().mount(parts.archive.c_str()) ||
      !entry.open(parts.entry.c_str(), NyraStream::kReadExisting)) {
    if (nyraErrorNumber() == NyraError::kNone) setNyraErrorNumber(NyraError::kBadHandle);
    failure = kNyraFailed;
    return nullptr;
  }
  NyraMapBuilder builder(m_manager, &entry);
  const bool parsed = builder.parse();
  entry.close();
  if (!parsed) {
    failure = reportParseFailure(file.c_str(), builder);
    return nullptr;
  }
  return builder.takeMap();
}

int NyraMap::loadMetamap(bool fetched) {
  if (!m_manager) {
    setNyraErrorNumber(NyraError::kInvalid);
    return kNyraFailed;
  }
  // The manager lock comes first, as everywhere; it is needed for the
  // exchange at the end and must not be waited for while mapLock is held.
  std::unique_lock managerLock(m_manager->lock());
  std::unique_lock guard(m_mapLock);
  if (!fetched) {
    if (firstPackage()) return kNyraOk;
    const int created = createMetamapResource();
    if (created != 1) return created;
  }
  NyraResource* resource = m_metamapRecord.metamapResource.get();
  NyraTarget* target = resource ? resource->target() : nullptr;
  const char* path = target ? (fetched ? target->transferPath() : target->targetPath()) : nullptr;
  if (!path) {
    setNyraErrorNumber(NyraError::kInvalid);
    return kNyraFailed;
  }
  const std::string file = path;
  // The text is parsed without this map's lock: the parser's process-wide
  // lock is taken before the lock of the map it builds, never after a map
  // lock. The manager lock keeps other loads and the exchange out meanwhile,
  // and the metamap's own entries of this map do not change after its load.
  guard.unlock();
  int failure = kNyraFailed;
  std::unique_ptr<NyraMap> newMap = readMetamap(file, failure);
  guard.lock();
  if (!newMap) return failure;

  std::string message;
  if (!newMap->checkBundleSequence(message)) {
    reportMetamap(file.c_str(), message.c_str(), kSemanticFailure);
    return kNyraMapIntegrity;
  }
  NyraPackage* package = newMap->firstPackage();
  if (!package || !os::equalNoCase(package->name, m_manager->packageName())) {
    reportMetamap(file.c_str(), "metamap package name mismatch", kNameMismatch);
    setNyraErrorNumber(kNameMismatch);
    return kNyraFailed;
  }
  if (!fetched) {
    // Only a freshly fetched metamap has something new to tell the user.
    package->attention.clear();
  } else if (const int moved = target->moveIntoPlace(); moved != 1) {
    reportMetamap(file.c_str(), "metamap move failed", nyraErrorNumber());
    return moved;
  }
  if (merge(*newMap) != 1) {
    reportMetamap(file.c_str(), "metamap merge failed", nyraErrorNumber());
    return kNyraFailed;
  }
  NyraMap* replacement = handOver(std::move(newMap), fetched);
  const bool wasManagersMap = m_manager->exchangeMap(replacement) == this;
  guard.unlock();
  managerLock.unlock();
  if (wasManagersMap) delete this;
  return kNyraOk;
}

NyraMap* NyraMap::handOver(std::unique_ptr<NyraMap> newMap, bool fetched) {
  // The metamap file stays the same file: its target, with paths that do
  // not depend on the package root, serves the next run too.
  newMap->m_metamapRecord.metamapResource = std::move(m_metamapRecord.metamapResource);
  NyraCommandSink* sink = worker.exchange(nullptr);
  newMap->worker = sink;
  if (auto* follower = dynamic_cast<NyraMapHandover*>(sink)) follower->mapReplaced(newMap.get());
  newMap->runMode = runMode.exchange(0);
  newMap->m_monitor = monitor();
  newMap->failureCounter = failureCounter.load();
  newMap->pendingCounter = pendingCounter.load();
  newMap->cancelCounter = cancelCounter.load();
  if (fetched) newMap->post(kRunCommand, nullptr);
  return newMap.release();
}

int NyraMap::removeTransferDirectory() {
  char path[kPathCapacity];
  const int length = m_manager ? m_manager->makeLocalPath("", path, kPathCapacity, true) : 0;
  if (length <= 0) return 0;
  path[length - 1] = '\0';  // the folder itself, not its contents
  if (removeEmptyFolderTree(path) == 0) return 0;
  setNyraErrorNumber(NyraError::kFolderNotEmpty);
  return -1;
}
