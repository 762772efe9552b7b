// Loading the package's metamap: the ".mmm" text inside the ".mmz" archive,
// either the local copy or one a run fetched into the transfer folder. The
// new map replaces the current one only after its signature, its version and
// its bundle sequences have been checked.

#include <cstdio>
#include <string>

#include "platform/os/text.h"
#include "update/localfiles/nyralocalfiles.h"
#include "update/metamap/nyrabuilder.h"
#include "update/model/nyramap.h"
#include "update/model/nyrarun.h"
#include "update/model/nyratarget.h"
#include "update/model/nyraversions.h"
#include "update/nyraerrors.h"
#include "update/nyrahostreports.h"
#include "update/nyramanager.h"
#include "update/nyraresult.h"
#include "update/zipman/nyrazipentrystream.h"

namespace {

constexpr int kPathCapacity = 260;
constexpr int kMetamapReport = -6;
constexpr int kSemanticFailure = -11;
constexpr int kNameMismatch = -15;
constexpr int kOlderMetamap = -20;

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

void NyraManager::reportMetamap(const char* file, const char* text, int value,
                                NyraHostReports& reports) {
  NyraStatus status;
  status.code = kMetamapReport;
  status.text = text;
  status.value = value;
  reports.add(file, status);
}

int NyraManager::reportParseFailure(const char* file, const NyraMapBuilder& builder,
                                    NyraHostReports& reports) {
  char text[512];
  const int32_t code = builder.errorCode();
  if (builder.hasError() && code >= 0) {
    std::snprintf(text, sizeof text, "Line %d syntax error: %s", builder.errorLine(),
                  builder.errorMessage().c_str());
    reportMetamap(file, text, kSemanticFailure, reports);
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
  reportMetamap(file, text, code, reports);
  setNyraErrorNumber(code);
  return kNyraFailed;
}

std::shared_ptr<NyraMap> NyraManager::readMetamap(const std::string& file, int& failure,
                                                  NyraHostReports& reports) {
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
  NyraMapBuilder builder(this, &entry);
  const bool parsed = builder.parse();
  entry.close();
  if (!parsed) {
    failure = reportParseFailure(file.c_str(), builder, reports);
    return nullptr;
  }
  return builder.takeMap();
}

std::vector<std::string> NyraManager::installedResourceNames() {
  NyraTarget* target = m_run.metamapTarget();
  const char* path = target ? target->targetPath() : nullptr;
  if (!path) return {};
  int failure = kNyraFailed;
  // Not this run's news: without the list, no file counts as dropped.
  NyraHostReports unheard;
  const std::shared_ptr<NyraMap> installed = readMetamap(path, failure, unheard);
  std::vector<std::string> names;
  if (installed)
    for (const auto& resource : installed->resources()) names.push_back(resource->m_name);
  return names;
}

int NyraManager::loadMetamap(bool fetched) {
  NyraHostReports reports;
  const int result = loadMetamap(fetched, reports);
  reports.deliver(m_run.monitor());
  return result;
}

int NyraManager::loadMetamap(bool fetched, NyraHostReports& reports) {
  // The manager lock keeps other loads and the exchange out; the text is
  // parsed under it but under no map's lock, since the parser's
  // process-wide lock is taken before the lock of the map it builds.
  std::unique_lock guard(m_lock);
  const std::shared_ptr<NyraMap> current = map();
  if (!current) {
    setNyraErrorNumber(NyraError::kInvalid);
    return kNyraFailed;
  }
  if (!fetched) {
    if (current->firstPackage()) return kNyraOk;
    if (m_run.createMetamapResource() != kNyraOk) return kNyraFailed;
  }
  NyraTarget* target = m_run.metamapTarget();
  const char* path = target ? (fetched ? target->transferPath() : target->targetPath()) : nullptr;
  if (!path) {
    setNyraErrorNumber(NyraError::kInvalid);
    return kNyraFailed;
  }
  const std::string file = path;
  int failure = kNyraFailed;
  const std::shared_ptr<NyraMap> newMap = readMetamap(file, failure, reports);
  if (!newMap) return failure;

  std::string message;
  if (!newMap->checkBundleSequence(message)) {
    reportMetamap(file.c_str(), message.c_str(), kSemanticFailure, reports);
    return kNyraMapIntegrity;
  }
  NyraPackage* package = newMap->firstPackage();
  if (!package || !os::equalNoCase(package->m_name, packageName())) {
    reportMetamap(file.c_str(), "metamap package name mismatch", kNameMismatch, reports);
    setNyraErrorNumber(kNameMismatch);
    return kNyraFailed;
  }
  if (!fetched) {
    // Only a freshly fetched metamap has something new to tell the user.
    package->m_attention.clear();
  } else if (const std::string installed = packageVersion();
             compareVersions(package->m_version, installed) < 0) {
    // A metamap signed for an older version would take the game back.
    char text[600];
    std::snprintf(text, sizeof text,
                  "metamap refused: its package version %.200s is older than the installed "
                  "version %.200s",
                  package->m_version.c_str(), installed.c_str());
    reportMetamap(file.c_str(), text, kOlderMetamap, reports);
    setNyraErrorNumber(kOlderMetamap);
    return kNyraFailed;
  }
  if (current->merge(*newMap, reports) != kNyraOk) {
    reportMetamap(file.c_str(), "metamap merge failed", nyraErrorNumber(), reports);
    return kNyraFailed;
  }
  std::shared_ptr<NyraMap> replaced = exchangeMap(newMap);
  guard.unlock();
  // The old map goes when its last user lets go of it; its targets have all
  // passed to the new one.
  replaced.reset();
  return kNyraOk;
}

int NyraManager::removeTransferDirectory() {
  NyraLocalFiles files(localRoot());
  // The package's transfer folder, and the local root's (which holds the
  // fetched metamap and the run's journal) when the package has a root of
  // its own.
  char path[kPathCapacity];
  const int length = makeLocalPath("", path, kPathCapacity, true);
  bool removed = true;
  if (length > 0) {
    path[length - 1] = '\0';  // the folder itself, not its contents
    removed = files.removeEmptyFolderTree(path) == 0;
  }
  const std::string rootTransfer = files.root() + kTransferDirName;
  if (length <= 0 || rootTransfer != path)
    removed = files.removeEmptyFolderTree(rootTransfer.c_str()) == 0 && removed;
  if (removed) return 0;
  setNyraErrorNumber(NyraError::kFolderNotEmpty);
  return -1;
}
