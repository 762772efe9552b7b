// Starting an update run: the sources to fetch from and their order, the
// worker threads and the fetch of the metamap that the rest of the run
// follows from.

#include <algorithm>
#include <new>
#include <string>
#include <unordered_set>

#include "platform/os/text.h"
#include "update/localfiles/nyraknowndigests.h"
#include "update/model/nyramap.h"
#include "update/model/nyrarun.h"
#include "update/model/nyratarget.h"
#include "update/nyraerrors.h"
#include "update/nyramanager.h"
#include "update/nyraresult.h"

namespace {

// The order a fetch tries sources in: the package's own sources, then the
// metamap's locator sources, then the sources of the metamap itself.
int rankOf(const NyraTransferTask& task) {
  if (task.isFallbackSource()) return 2;
  return task.isMapLocatorSource() ? 1 : 0;
}

// A priority of -1 (no preference) sorts after every preferred one.
bool ranksBefore(const std::unique_ptr<NyraTransferTask>& a,
                 const std::unique_ptr<NyraTransferTask>& b) {
  if (rankOf(*a) != rankOf(*b)) return rankOf(*a) < rankOf(*b);
  const uint32_t pa = uint32_t(a->m_priority.load());
  const uint32_t pb = uint32_t(b->m_priority.load());
  return pa < pb;
}

// Makes at most one task per address text (without regard to case) and
// map-locator flag, for the address kinds that have a transfer.
class SourceCollector {
 public:
  explicit SourceCollector(std::vector<std::unique_ptr<NyraTransferTask>>& tasks)
      : m_tasks(tasks) {}

  bool add(const NyraLocatorPlatform& link, bool isMapLocatorSource, bool isFallbackSource) {
    if (!link.uri) return true;
    const NyraAddress& address = link.uri->address;
    const int32_t kind = address.kind();
    if (!address.isValid() ||
        (kind != NyraAddress::kFile && kind != NyraAddress::kHttp && kind != NyraAddress::kFtp))
      return true;
    std::string key = os::toLowerAscii(address.text());
    key += isMapLocatorSource ? '\1' : '\0';
    if (!m_keys.insert(std::move(key)).second) return true;
    std::unique_ptr<NyraTransferTask> task(
        createTransferTask(&link, isMapLocatorSource, isFallbackSource));
    if (!task) {
      setNyraErrorNumber(NyraError::kNoMemory);
      return false;
    }
    m_tasks.push_back(std::move(task));
    return true;
  }

  bool addAll(const NyraSourceList& sources, bool isMapLocatorSource, bool isFallbackSource) {
    for (const NyraLocatorPlatform* link : sources)
      if (!add(*link, isMapLocatorSource, isFallbackSource)) return false;
    return true;
  }

 private:
  std::vector<std::unique_ptr<NyraTransferTask>>& m_tasks;
  std::unordered_set<std::string> m_keys;
};

}  // namespace

int NyraRun::beginUpdate(bool checkOnly) {
  {
    std::lock_guard guard(m_runLock);
    if (m_runMode != kIdle || m_worker.hasThreads()) return kNyraBusy;
    m_runSucceeded = false;
    m_runResult = 0;
    m_manager->runEndEvent().reset();
    m_cancelCounter = 0;
    m_runMode = checkOnly ? kCheckOnly : kFullUpdate;
  }
  // Files may have changed in any way since the last run looked at them:
  // each run reads again what it checks.
  NyraKnownDigests::forgetAll();
  int result = kNyraNoSourceLocators;
  if (collectSources(true, true)) {
    sortServers();
    result = createMetamapResource() == kNyraOk ? kNyraOk : kNyraFailed;
  }
  if (result != kNyraOk) m_runMode = kIdle;
  return result;
}

int NyraRun::launchUpdate() {
  int result = kNyraInProgress;
  if (!startWorker()) {
    result = kNyraFailed;
  } else if (post(NyraTarget::kFetchMetamap, metamapTarget()) != 0) {
    const int error = nyraErrorNumber();
    stopWorker(true);
    setNyraErrorNumber(error);
    result = kNyraFailed;
  }
  if (result != kNyraInProgress) {
    unlockRoot();
    m_runMode = kIdle;
  }
  return result;
}

int NyraRun::waitForEnd() {
  m_manager->runEndEvent().wait();
  // A thread that ended the run may still be on its way out.
  awaitEndedThreads();
  const int result = outcome();
  m_cancelCounter = 0;
  return result;
}

int NyraRun::outcome() {
  if (m_runSucceeded) return kNyraOk;
  switch (m_runResult.load()) {
    case 0: return kNyraPackageUpdateNeeded;
    case -17: return kNyraBootstrapUpdateNeeded;
    case -21: return kNyraPostverifyFailed;
    default: setNyraErrorNumber(m_runResult); return kNyraFailed;
  }
}

bool NyraRun::collectSources(bool withMapLocators, bool withMetamapSources) {
  const std::shared_ptr<NyraMap> map = m_manager->map();
  std::unique_lock<std::recursive_mutex> mapGuard;
  if (map) mapGuard = std::unique_lock(map->mapLock());
  std::lock_guard tasks(m_taskLock);
  m_transferTasks.clear();
  SourceCollector collector(m_transferTasks);
  try {
    if (const NyraPackage* package = map ? map->firstPackage() : nullptr) {
      if (withMapLocators)
        for (const NyraLocator* locator : package->m_mapLocators)
          if (!collector.addAll(locator->sources, true, false)) return false;
      for (const NyraLocator* locator : package->m_locators)
        if (!collector.addAll(locator->sources, false, false)) return false;
    }
    if (withMetamapSources) {
      if (map && !collector.addAll(map->metamapRecord().sources, false, true)) return false;
      // The host's address, on a platform of its own for the moment.
      NyraPlatform platform;
      platform.platformText = NyraManager::platformName();
      NyraUri uri;
      uri.address = m_manager->sourceAddress();
      NyraLocatorPlatform link;
      link.platform = &platform;
      link.uri = &uri;
      if (!collector.add(link, false, true)) return false;
    }
  } catch (const std::bad_alloc&) {
    setNyraErrorNumber(NyraError::kNoMemory);
    return false;
  }
  return !m_transferTasks.empty();
}

void NyraRun::sortServers() {
  const std::shared_ptr<NyraMap> map = m_manager->map();
  const std::vector<std::string> preferred = m_manager->serverPriorities();
  std::unique_lock<std::recursive_mutex> mapGuard;
  if (map) mapGuard = std::unique_lock(map->mapLock());
  std::lock_guard tasks(m_taskLock);
  for (const auto& task : m_transferTasks) task->m_priority = -1;
  if (map) {
    const std::vector<NyraServerList::Pair>& pairs = map->servers().pairs();
    // A source's priority is the place of its server in the host's list; the
    // most preferred server is applied last, so it wins.
    for (size_t place = preferred.size(); place-- > 0;)
      for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair) {
        if (!os::equalNoCase(pair->name, preferred[place])) continue;
        for (const auto& task : m_transferTasks)
          if (std::string_view(task->source().text()).find(pair->address) != std::string_view::npos)
            task->m_priority = int32_t(place);
      }
  }
  std::stable_sort(m_transferTasks.begin(), m_transferTasks.end(), ranksBefore);
}
