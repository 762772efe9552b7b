#include "update/nyrarun.h"

#include <new>
#include <string>

#include "update/nyraerrors.h"
#include "update/nyramanager.h"
#include "update/nyramap.h"
#include "update/nyraresource.h"
#include "update/nyraresult.h"
#include "update/nyratarget.h"

namespace {

constexpr int kFinishCommand = 22;
constexpr int kRunFailed = -9;
constexpr size_t kMaxPackageNameInFile = 255;
constexpr int kPathCapacity = 260;

// Reports that end one outstanding command of the current phase.
bool isFinalCode(int code) {
  return code < 0 || code == 0 || code == 5 || code == 6 || code == 8 || code == 15;
}

// Transfers exist for file, HTTP and FTP sources only.
bool isFetchable(const NyraAddress& address) {
  const int32_t kind = address.kind();
  return address.isValid() &&
         (kind == NyraAddress::kFile || kind == NyraAddress::kHttp || kind == NyraAddress::kFtp);
}

bool anyFetchable(const NyraSourceList& sources) {
  for (const NyraLocatorPlatform* link : sources)
    if (link->uri && isFetchable(link->uri->address)) return true;
  return false;
}

bool anyFetchable(const std::vector<NyraLocator*>& locators) {
  for (const NyraLocator* locator : locators)
    if (anyFetchable(locator->sources)) return true;
  return false;
}

}  // namespace

NyraRun::NyraRun(NyraManager* manager) : m_manager(manager) {}

NyraRun::~NyraRun() = default;

void NyraRun::cancel() {
  ++cancelCounter;
  ++failureCounter;
  m_wakeEvent.set();
}

int NyraRun::post(int code, NyraTarget* target) {
  NyraCommandSink* sink = m_sink.load();
  if (!sink) {
    setNyraErrorNumber(NyraError::kInvalid);
    return -1;
  }
  return sink->post(code, target);
}

bool NyraRun::isStopRequested() const {
  if (isCancelRequested()) return true;
  const NyraCommandSink* sink = m_sink.load();
  return sink && sink->isStopRequested();
}

NyraProgressMonitor* NyraRun::monitor() const {
  return m_manager ? m_manager->monitor() : nullptr;
}

void NyraRun::reportStatus(NyraTarget* target, int code, int value, const char* text) {
  {
    // Only the run's counters are changed under the status lock: a target
    // reports while it holds its own lock, so taking a target's lock in here
    // could wait on a thread that waits for this one.
    std::lock_guard guard(m_statusLock);
    if (runMode != kIdle && isFinalCode(code)) {
      --pendingCounter;
      if (code < 0) ++failureCounter;
      if (code == kRunFailed) {
        runResult = value;
        post(kFinishCommand, nullptr);
      }
      if (code == 0) {
        m_wakeEvent.set();
        return;
      }
    }
  }
  NyraStatus status;
  status.code = code;
  status.text = text ? text : "";
  status.value = value;
  // A requester's or the host's fault must not end the worker thread.
  try {
    if (target) {
      target->statusSink(&status);
      if (NyraProgressMonitor* progress = monitor()) target->reportToMonitor(progress, &status);
    } else if (NyraProgressMonitor* progress = monitor()) {
      const std::string name = m_manager->packageName();
      progress->report(name.c_str(), &status);
    }
  } catch (...) {}
  m_wakeEvent.set();
}

int NyraRun::createMetamapResource() {
  std::lock_guard guard(m_runLock);
  m_metamapResource.reset();
  std::unique_ptr<NyraResource> resource(new (std::nothrow) NyraResource());
  if (!resource || !m_manager) {
    setNyraErrorNumber(NyraError::kNoMemory);
    return kNyraFailed;
  }
  resource->fromMetamap = false;
  resource->name = m_manager->packageName().substr(0, kMaxPackageNameInFile) + ".mmz";
  // The metamap lies beside the package root, not inside it.
  char local[kPathCapacity];
  char fetched[kPathCapacity];
  NyraTarget* target = ensureTarget(m_manager, resource.get());
  if (!target ||
      m_manager->makeLocalPath(resource->name.c_str(), local, kPathCapacity, false, false) <= 0 ||
      m_manager->makeLocalPath(resource->name.c_str(), fetched, kPathCapacity, true, false) <= 0 ||
      !target->setPaths(local, fetched)) {
    setNyraErrorNumber(NyraError::kNoMemory);
    return kNyraFailed;
  }
  m_metamapResource = std::move(resource);
  return kNyraOk;
}

NyraResource* NyraRun::metamapResource() const {
  std::lock_guard guard(m_runLock);
  return m_metamapResource.get();
}

NyraTarget* NyraRun::metamapTarget() const {
  std::lock_guard guard(m_runLock);
  return m_metamapResource ? m_metamapResource->target() : nullptr;
}

bool NyraRun::hasFetchableSource() {
  const std::shared_ptr<NyraMap> map = m_manager->map();
  if (map) {
    std::lock_guard guard(map->mapLock());
    if (const NyraPackage* package = map->firstPackage())
      if (anyFetchable(package->mapLocators) || anyFetchable(package->locators)) return true;
    if (anyFetchable(map->metamapRecord().sources)) return true;
  }
  return isFetchable(m_manager->sourceAddress());
}

int NyraRun::startUpdate(bool checkOnly, bool synchronous) {
  (void)synchronous;
  {
    std::lock_guard guard(m_runLock);
    if (runMode != kIdle) return kNyraBusy;
    runSucceeded = false;
    runResult = 0;
    cancelCounter = 0;
    runMode = checkOnly ? kCheckOnly : kFullUpdate;
  }
  // The worker task that carries a run out comes with the update engine;
  // until then a start is checked and refused.
  const int result = hasFetchableSource() ? kNyraFailed : kNyraNoSourceLocators;
  if (result == kNyraFailed) setNyraErrorNumber(NyraError::kNotSupported);
  runMode = kIdle;
  return result;
}
