/*
 * Keeps the local side of each metamap resource: its file paths in the package folder and the
 * transfer folder, built once on demand, its verified flags, and the requests parties opened on
 * it. Verify and fetch work goes to the run's worker as posted commands, which come back through
 * handleCommand. A resource inside a bundle that is not extracted automatically takes its verify
 * answers from the bundle's target. That target relays status and notifications to its dependents
 * from a copy made under its lock. ensureTarget makes each entry's target at most once, under one
 * global lock.
 */
#include "update/model/nyratarget.h"

#include <algorithm>
#include <new>

#include "platform/os/files.h"
#include "update/localfiles/nyraconfinedname.h"
#include "update/model/nyramap.h"
#include "update/model/nyraresource.h"
#include "update/model/nyrarun.h"
#include "update/nyraerrors.h"
#include "update/nyramanager.h"

namespace {

// Size of the buffers handed to makeLocalPath; cachedPath counts a result of 0 or below as no
// path.
constexpr int kPathCapacity = 260;

// Serializes "find or make" of entry targets: a target once handed out must
// never be replaced by one a second thread made at the same moment.
std::mutex g_targetCreationLock;

}  // namespace

const char* NyraTargetStream::path() const {
  return m_inTransfer ? m_target->transferPath() : m_target->targetPath();
}

// Leaves the bundle target's dependents so it never relays to this object after it is gone;
// removeDependent only blanks the slot.
NyraTarget::~NyraTarget() {
  if (NyraTarget* holder = holderTarget())
    if (auto* bundled = dynamic_cast<NyraBundledTarget*>(holder)) bundled->removeDependent(this);
}

// The old holder is left before m_lock is taken, keeping the header's lock order: a resource never
// holds its own lock while taking its bundle's.
void NyraTarget::setEntry(NyraResource* entry) {
  if (NyraTarget* holder = holderTarget())
    if (auto* bundled = dynamic_cast<NyraBundledTarget*>(holder)) bundled->removeDependent(this);
  std::lock_guard guard(m_lock);
  m_entry = entry;
}

bool NyraTarget::hasOpenRequests() const {
  std::lock_guard guard(m_lock);
  return !m_requesters.empty();
}

NyraRun* NyraTarget::run() const {
  return m_manager ? &m_manager->run() : nullptr;
}

// Returns the bundle's target as it stands; nothing is created here, so a bundle with no target
// yet gives null.
NyraTarget* NyraTarget::holderTarget() const {
  if (!m_entry || !m_entry->m_bundle || m_entry->m_bundle->autoextract) return nullptr;
  return m_entry->m_bundle->target();
}

// The name comes from the entry, or, for a target without one, from the first requester's
// observer. Any failure leaves built false, so the next call tries again rather than caching null.
const char* NyraTarget::cachedPath(std::string& cache, bool& built, bool inTransfer) {
  std::lock_guard guard(m_lock);
  if (built) return cache.c_str();
  if (!m_manager) return nullptr;
  const char* name = nullptr;
  if (m_entry)
    name = m_entry->m_name.c_str();
  else if (!m_requesters.empty() && m_requesters.front()->observer)
    name = m_requesters.front()->observer->fileName();
  if (!name) return nullptr;
  char buffer[kPathCapacity];
  if (m_manager->makeLocalPath(name, buffer, kPathCapacity, inTransfer) <= 0) return nullptr;
  cache = buffer;
  built = true;
  return cache.c_str();
}

// The first failing check wins. The name is copied under the lock, and the manager is asked with
// no lock held. When nothing else applies, the name is taken to be too long.
NyraTarget::PathRefusal NyraTarget::pathRefusal() const {
  std::string name;
  {
    std::lock_guard guard(m_lock);
    if (m_entry) name = m_entry->m_name;
  }
  const std::string packageRoot = m_manager ? m_manager->packageRootPath() : std::string();
  if (!isConfinedName(packageRoot))
    return {NyraError::kInvalid, "refused: the package's rootpath \"" + packageRoot +
                                     "\" leads outside the local root folder"};
  if (!isConfinedName(name))
    return {NyraError::kInvalid,
            "refused: the file name \"" + name + "\" leads outside the local root folder"};
  // An empty name asks about the package's root path alone, before the file name is tried.
  if (const std::string place = m_manager ? m_manager->ownPlaceOfName("") : ""; !place.empty())
    return {NyraError::kInvalid, "refused: the package's rootpath \"" + packageRoot +
                                     "\" leads into the update's own " + place};
  if (const std::string place = m_manager ? m_manager->ownPlaceOfName(name) : ""; !place.empty())
    return {NyraError::kInvalid,
            "refused: the file name \"" + name + "\" leads into the update's own " + place};
  // Inside the folder, but past what a path or a name may be here: the
  // package's root path alone, or with the file's name.
  char path[kPathCapacity];
  // Builds the root path with an empty name: a negative result blames the root; otherwise the
  // fault is put on the file name.
  if (!packageRoot.empty() && m_manager->makeLocalPath("", path, kPathCapacity, true) < 0)
    return {NyraError::kNameTooLong,
            "refused: the package's rootpath \"" + packageRoot + "\" is too long for this system"};
  return {NyraError::kNameTooLong,
          "refused: the file name \"" + name + "\" is too long for this system"};
}

// Marks both paths built, so cachedPath never replaces them with names built from the entry. On
// bad_alloc the flags stay false, though m_targetPath may already hold the new value.
bool NyraTarget::setPaths(const char* targetPath, const char* transferPath) {
  std::lock_guard guard(m_lock);
  try {
    m_targetPath = targetPath;
    m_transferPath = transferPath;
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_targetPathBuilt = m_transferPathBuilt = true;
  return true;
}

const char* NyraTarget::targetPath() {
  return cachedPath(m_targetPath, m_targetPathBuilt, false);
}

const char* NyraTarget::transferPath() {
  return cachedPath(m_transferPath, m_transferPathBuilt, true);
}

bool NyraTarget::verifiedInTarget() const {
  // A held resource has no flags of its own. It asks the holder with no lock held, and a bundle
  // without a target counts as unverified.
  if (m_entry && m_entry->m_bundle && !m_entry->m_bundle->autoextract) {
    const NyraTarget* holder = holderTarget();
    return holder && holder->verifiedInTarget();
  }
  std::lock_guard guard(m_lock);
  return m_verifiedInTarget;
}

bool NyraTarget::verifiedInTransfer() const {
  if (m_entry && m_entry->m_bundle && !m_entry->m_bundle->autoextract) {
    const NyraTarget* holder = holderTarget();
    return holder && holder->verifiedInTransfer();
  }
  std::lock_guard guard(m_lock);
  return m_verifiedInTransfer;
}

void NyraTarget::setVerified(bool inTarget, bool inTransfer) {
  std::lock_guard guard(m_lock);
  m_verifiedInTarget = inTarget;
  m_verifiedInTransfer = inTransfer;
}

bool NyraTarget::isVerifiedIn(bool inTransfer) const {
  std::lock_guard guard(m_lock);
  return inTransfer ? m_verifiedInTransfer : m_verifiedInTarget;
}

void NyraTarget::verifiedIn(bool inTransfer, bool verified) {
  std::lock_guard guard(m_lock);
  (inTransfer ? m_verifiedInTransfer : m_verifiedInTarget) = verified;
}

// With no manager there is no run, and the report is dropped silently.
void NyraTarget::report(int code, int value, const char* text) {
  if (NyraRun* owner = run()) owner->reportStatus(this, code, value, text);
}

// In run mode the run's pending counter goes up before the status is sent.
void NyraTarget::reportCounted(bool runMode, int code, int value, const char* text) {
  NyraRun* owner = run();
  if (runMode && owner) ++owner->m_pendingCounter;
  report(code, value, text);
}

void NyraTarget::endCommandUnreported() {
  if (NyraRun* owner = run()) owner->endCommandUnreported();
}

// Returns the run's post result, or -1 with error kInvalid when there is no run.
int NyraTarget::postCommand(int code) {
  NyraRun* owner = run();
  if (!owner) {
    setNyraErrorNumber(NyraError::kInvalid);
    return -1;
  }
  return owner->post(code, this);
}

bool NyraTarget::isCanceled() const {
  const NyraRun* owner = run();
  return owner && owner->isStopRequested();
}

// The request is owned by m_requesters; the pointer handed out stays valid until release or
// destruction of the target.
NyraTargetRequest* NyraTarget::open(NyraTargetObserver* observer) {
  // The streams over a bundle's contents come with the bundle formats; a
  // resource inside a bundle has none yet.
  if (inHeldBundle()) {
    setNyraErrorNumber(NyraError::kNotSupported);
    return nullptr;
  }
  try {
    auto request = std::make_unique<NyraTargetRequest>();
    request->target = this;
    request->observer = observer;
    request->stream = std::make_unique<NyraTargetStream>(this, false);
    std::lock_guard guard(m_lock);
    m_requesters.push_back(std::move(request));
    return m_requesters.back().get();
  } catch (const std::bad_alloc&) {
    setNyraErrorNumber(NyraError::kNoMemory);
    return nullptr;
  }
}

// A pointer this target did not hand out matches nothing and is ignored.
void NyraTarget::release(NyraTargetRequest* request) {
  std::lock_guard guard(m_lock);
  std::erase_if(m_requesters, [request](const auto& held) { return held.get() == request; });
}

// The transfer copy is checked only when no observer asks and the file exists there. Example:
// requester null, transfer file present, m_verifiedInTransfer true: report 5 "in transfer
// directory", return 0. Otherwise a verify command is posted and 1 returned.
int NyraTarget::requestVerify(NyraTargetObserver* requester) {
  if (!m_entry) {
    report(-5, -19, "verify failed: logic error (target has no resource)");
    return -2;
  }
  if (!run()) return -7;
  if (m_entry->m_bundle && !m_entry->m_bundle->autoextract) {
    // A held resource is verified through its bundle, whose target is made here if missing.
    NyraTarget* holder = ensureTarget(m_manager, m_entry->m_bundle);
    if (!holder) {
      const int error = nyraErrorNumber();
      report(-5, error != 0 ? error : NyraError::kNoMemory, "out of memory for verify");
      return -1;
    }
    return holder->requestVerify(requester);
  }
  const char* transfer = transferPath();
  const bool inTransfer = !requester && transfer && os::fileExists(transfer);
  bool verified;
  {
    std::lock_guard guard(m_lock);
    verified = inTransfer ? m_verifiedInTransfer : m_verifiedInTarget;
    // A verified file leaves nothing pending from earlier deferred requests.
    if (verified) m_pendingRequests = 0;
  }
  // Reported with no lock held: the report may reach the host.
  if (verified) {
    if (inTransfer)
      report(5, 0, "was already verified (in transfer directory)");
    else if (!requester)
      report(5, 0, "was already verified (in target directory)");
    return 0;
  }
  if (postCommand(inTransfer ? kVerifyInTransfer : kVerifyInTarget) != 0) return -1;
  ++m_pendingRequests;
  // Only a requester hears about the deferral; flag 1 marks a resource inside a held bundle.
  if (requester) {
    NyraStatus deferred;
    deferred.code = 1;
    deferred.flag = inHeldBundle() ? 1 : 0;
    deferred.text = "verify deferred";
    deferred.value = 1;
    requester->status(deferred);
  }
  return 1;
}

// Answers 1 when the command was handled and 0 otherwise, including unknown codes.
int NyraTarget::handleCommand(int code) {
  switch (code) {
    case kContinue: {
      Continuation continuation;
      {
        std::lock_guard guard(m_lock);
        // The continuation is copied under the lock and called after leaving it, so it runs
        // without this target's lock.
        continuation = m_continuation;
      }
      return (this->*continuation)() ? 1 : 0;
    }
    case kVerifyInTarget:
      // Pending requests are cleared only after a successful verify.
      if (!verify(false, false)) return 0;
      m_pendingRequests = 0;
      return 1;
    case kVerifyInTransfer: verifyInTransferCommand(); return 1;
    case kFetchMetamap: return fetch(true) ? 1 : 0;
    case kFetchFile: return fetch(false) ? 1 : 0;
    case kMove: moveCommand(); return 1;
    default: return 0;
  }
}

// A failed transfer copy, when not canceled, counts one more pending job and falls back to
// checking the package folder's file.
void NyraTarget::verifyInTransferCommand() {
  if (verify(true, false) || isCanceled()) return;
  // The transfer copy is no good; the package folder's file may still be.
  if (NyraRun* owner = run()) ++owner->m_pendingCounter;
  postCommand(kVerifyInTarget);
}

bool NyraTarget::continueWithLoad() {
  {
    std::lock_guard guard(m_lock);
    // Reset first so the continuation runs once even if the post fails.
    m_continuation = &NyraTarget::noContinuation;
  }
  constexpr int kLoadCommand = 20;
  NyraRun* owner = run();
  return owner && owner->post(kLoadCommand, nullptr) == 0;
}

bool NyraTarget::continueWithVerify() {
  {
    std::lock_guard guard(m_lock);
    m_continuation = &NyraTarget::noContinuation;
  }
  return verify(true, true);
}

// Status code 12 reaches the observers that want status. m_hasRequesters then records whether any
// request is still open.
void NyraTarget::unload(const char* text) {
  NyraStatus status;
  status.code = 12;
  status.text = text ? text : "unload now.  This is your last warning!";
  statusSink(&status);
  std::lock_guard guard(m_lock);
  m_hasRequesters = !m_requesters.empty();
}

bool NyraTarget::inHeldBundle() const {
  return m_entry && m_entry->m_bundle && !m_entry->m_bundle->autoextract;
}

// Copied under the lock so the callbacks that follow run without it.
std::vector<NyraTargetObserver*> NyraTarget::observersWith(uint32_t flag) {
  std::vector<NyraTargetObserver*> observers;
  std::lock_guard guard(m_lock);
  for (const auto& request : m_requesters)
    if (request->observer && (request->observer->flags() & flag))
      observers.push_back(request->observer);
  return observers;
}

void NyraTarget::statusSink(NyraStatus* status) {
  // Flag 1 marks statuses of a resource inside a bundle that is not extracted automatically.
  if (inHeldBundle()) status->flag = 1;
  for (NyraTargetObserver* observer : observersWith(NyraTargetObserver::kWantsStatus))
    observer->status(*status);
}

void NyraTarget::notify(int a, int b) {
  for (NyraTargetObserver* observer : observersWith(NyraTargetObserver::kWantsNotifications))
    observer->notify(a, b);
}

// Name and requesters are copied under the lock, and the flag is set there too. Requesters reach
// the monitor as plain pointers to their requests.
void NyraTarget::reportToMonitor(NyraProgressMonitor* monitor, NyraStatus* status) {
  std::string name;
  std::vector<void*> requesters;
  {
    std::lock_guard guard(m_lock);
    if (inHeldBundle()) status->flag = 1;
    if (m_entry) name = m_entry->m_name;
    for (const auto& request : m_requesters) requesters.push_back(request.get());
  }
  // The host is called under none of the library's locks: its function may
  // call the exports, and another of its threads may be in one that waits
  // for a lock this thread would hold.
  try {
    monitor->report(name.c_str(), status);
    for (void* requester : requesters) monitor->reportRequester(requester, status);
  } catch (...) {
    // The host's fault must not end the worker thread.
  }
}

bool NyraBundledTarget::inHeldBundle() const {
  // A bundled target's entry is the bundle itself, since ensureTarget makes this class only for
  // entries that are bundles.
  const auto* bundle = static_cast<const NyraBundle*>(entry());
  return bundle && !bundle->autoextract;
}

std::vector<NyraTarget*> NyraBundledTarget::dependentsCopy() const {
  std::lock_guard guard(lock());
  std::vector<NyraTarget*> copy;
  // Slots blanked by removeDependent are skipped.
  for (NyraTarget* dependent : m_dependents)
    if (dependent) copy.push_back(dependent);
  return copy;
}

void NyraBundledTarget::notify(int a, int b) {
  NyraTarget::notify(a, b);
  // Own observers first, then each dependent, reached through the copy so no bundle lock is held
  // while they report.
  for (NyraTarget* dependent : dependentsCopy()) dependent->notify(a, b);
}

void NyraBundledTarget::statusSink(NyraStatus* status) {
  NyraTarget::statusSink(status);
  for (NyraTarget* dependent : dependentsCopy()) dependent->statusSink(status);
}

void NyraBundledTarget::addDependent(NyraTarget* target) {
  std::lock_guard guard(lock());
  // Takes the first blanked slot, else appends; nothing checks for a target already in the list.
  const auto slot = std::find(m_dependents.begin(), m_dependents.end(), nullptr);
  if (slot != m_dependents.end())
    *slot = target;
  else
    m_dependents.push_back(target);
}

void NyraBundledTarget::removeDependent(NyraTarget* target) {
  std::lock_guard guard(lock());
  // Blanks every slot holding target instead of erasing, so the other slots keep their places.
  std::replace(m_dependents.begin(), m_dependents.end(), target, static_cast<NyraTarget*>(nullptr));
}

NyraTarget* ensureTarget(NyraManager* manager, NyraResource* entry) {
  // The global lock makes a concurrent second call return the target the first one created.
  std::lock_guard guard(g_targetCreationLock);
  if (NyraTarget* target = entry->target()) return target;
  try {
    if (entry->isBundle())
      entry->setTarget(std::make_unique<NyraBundledTarget>(manager, entry));
    else
      entry->setTarget(std::make_unique<NyraTarget>(manager, entry));
  } catch (const std::bad_alloc&) {
    setNyraErrorNumber(NyraError::kNoMemory);
    return nullptr;
  }
  return entry->target();
}
