// The phases of a run: each visits every bundle, then every resource, posts
// a command for each that needs one, and waits until every command has
// reported. A report with a final code ends one command (reportStatus).

#include "platform/os/text.h"
#include "update/localfiles/nyrastaging.h"
#include "update/model/nyramap.h"
#include "update/model/nyrapatchsequence.h"
#include "update/model/nyrarun.h"
#include "update/model/nyratarget.h"
#include "update/model/nyraunzipsequence.h"
#include "update/nyraerrors.h"
#include "update/nyramanager.h"
#include "update/nyraresult.h"

namespace {

// How often a phase's wait looks at the counters even when no report woke it.
constexpr uint32_t kWaitStepMs = 250;

bool hasType(const NyraBundle& bundle, const char* type) {
  return bundle.mime && os::equalNoCase(bundle.mime->type, type);
}

// A bundle is needed when something it brings is not in place, or when the
// patch chain of the run goes through it.
bool bundleNeeded(const NyraBundle& bundle, const NyraMap& map) {
  if (bundle.autoextract)
    for (const NyraResource* content : bundle.contents) {
      const NyraTarget* target = content->target();
      if (!target || !target->verifiedInTarget()) return true;
    }
  for (const NyraBundle* planned : map.m_sequencePlan)
    if (planned == &bundle) return true;
  return false;
}

bool isZip(const NyraBundle& bundle) {
  return hasType(bundle, "application/zip");
}

bool fetchedOrInPlace(const NyraBundle& bundle) {
  const NyraTarget* target = bundle.target();
  return target && (target->verifiedInTarget() || target->verifiedInTransfer());
}

// Whether the run applies a bundle itself rather than hand it to the patch
// library's restart call, which takes its files from the package folder:
// that call gets every bootstrap bundle, the patch chain when one of it is
// a bootstrap, and every zip when a bootstrap zip is at hand.
bool appliedFromTransfer(const NyraBundle& bundle, const NyraMap& map) {
  if (!bundle.autoextract || bundle.bootstrap) return false;
  bool planned = false;
  bool plannedBootstrap = false;
  for (const NyraBundle* step : map.m_sequencePlan) {
    planned = planned || step == &bundle;
    plannedBootstrap = plannedBootstrap || step->bootstrap;
  }
  if (planned) return !plannedBootstrap;
  if (isZip(bundle))
    for (const auto& other : map.bundles())
      if (other->bootstrap && isZip(*other) && fetchedOrInPlace(*other)) return false;
  return true;
}

}  // namespace

int NyraRun::runPhase(NyraMap& map, int phase, PhaseCounts& counts) {
  std::vector<PhaseStep> steps;
  if (planPhase(map, phase, counts, steps) != kNyraOk) return kNyraFailed;
  return takeSteps(steps);
}

int NyraRun::planPhase(NyraMap& map, int phase, PhaseCounts& counts,
                       std::vector<PhaseStep>& steps) {
  std::lock_guard guard(map.mapLock());
  m_pendingCounter = 0;
  m_failureCounter = 0;
  switch (phase) {
    case kPhaseVerify:
    case kPhasePostverify: m_runMode = kVerifyPhase; break;
    case kPhaseCount: m_runMode = kCountPhase; break;
    case kPhaseFetch: m_runMode = kFetchPhase; break;
    case kPhaseMove: m_runMode = kMovePhase; break;
    default: setNyraErrorNumber(NyraError::kInvalid); return kNyraFailed;
  }
  for (const auto& bundle : map.bundles())
    if (visit(*bundle, phase, map, counts, steps) != kNyraOk) return kNyraFailed;
  for (const auto& resource : map.resources())
    if (visit(*resource, phase, map, counts, steps) != kNyraOk) return kNyraFailed;
  return kNyraOk;
}

int NyraRun::takeSteps(const std::vector<PhaseStep>& steps) {
  // Taken with no lock held: each step may report, and a report may reach
  // the host, whose function may call the exports.
  for (const PhaseStep& step : steps) {
    switch (step.kind) {
      case PhaseStep::kVerify:
        ++m_pendingCounter;
        // 0: already verified, which was reported and so counted.
        if (step.target->requestVerify(nullptr) < 0) return kNyraFailed;
        break;
      case PhaseStep::kPost:
        if (postCounted(*step.target, step.command) != kNyraOk) return kNyraFailed;
        break;
      case PhaseStep::kAvailable:
        ++m_pendingCounter;
        reportStatus(step.target, 6, 0, "resource is available");
        break;
    }
  }
  return kNyraOk;
}

int NyraRun::visit(NyraResource& entry, int phase, const NyraMap& map, PhaseCounts& counts,
                   std::vector<PhaseStep>& steps) {
  const bool isBundle = entry.isBundle();
  const NyraBundle* holder = entry.m_bundle;
  // Which entries a phase looks at at all.
  switch (phase) {
    case kPhaseVerify:
      if (!isBundle && holder && !holder->autoextract) return kNyraOk;
      break;
    case kPhasePostverify:
      if (isBundle ? !entry.m_noupdate : holder && !(holder->autoextract && holder->m_noupdate))
        return kNyraOk;
      break;
    default:
      if (!isBundle && holder) return kNyraOk;  // inside a bundle: the bundle answers
      break;
  }
  NyraTarget* target = entry.createTarget(m_manager);
  if (!target) {
    setNyraErrorNumber(NyraError::kNoMemory);
    return kNyraFailed;
  }
  switch (phase) {
    case kPhaseVerify: steps.push_back({PhaseStep::kVerify, target, 0}); return kNyraOk;
    case kPhasePostverify:
      // What the run leaves in place is read there, never its transfer copy.
      steps.push_back({PhaseStep::kPost, target, NyraTarget::kVerifyInTarget});
      return kNyraOk;
    case kPhaseCount:
    case kPhaseFetch: {
      const bool inPlace = target->verifiedInTarget();
      const bool fetched = target->verifiedInTransfer();
      const bool needed =
          !inPlace && !fetched && !entry.m_noupdate && !(isBundle && holder) &&
          (isBundle ? bundleNeeded(static_cast<const NyraBundle&>(entry), map) : true);
      target->setNeeded(needed);
      if (!needed) {
        if (phase == kPhaseCount && fetched) ++counts.moves;
        return kNyraOk;
      }
      ++counts.files;
      counts.bytes += entry.m_size;
      if (phase == kPhaseFetch) steps.push_back({PhaseStep::kPost, target, NyraTarget::kFetchFile});
      return kNyraOk;
    }
    case kPhaseMove:
      if (target->verifiedInTransfer() && !entry.m_noupdate) {
        // A bundle applied by the run is applied from its transfer copy and
        // never lies in the package folder.
        if (isBundle && appliedFromTransfer(static_cast<const NyraBundle&>(entry), map))
          return kNyraOk;
        steps.push_back({PhaseStep::kPost, target, NyraTarget::kMove});
      } else if (target->verifiedInTarget())
        steps.push_back({PhaseStep::kAvailable, target, 0});
      return kNyraOk;
    default: return kNyraOk;
  }
}

int NyraRun::postCounted(NyraTarget& target, int code) {
  ++m_pendingCounter;
  if (post(code, &target) == 0) return kNyraOk;
  --m_pendingCounter;
  return kNyraFailed;
}

int NyraRun::waitPhase(bool stopOnFailure) {
  while (m_pendingCounter > 0 && !isCancelRequested() && !(stopOnFailure && m_failureCounter > 0))
    m_wakeEvent.wait(kWaitStepMs);
  if (!isCancelRequested()) return kNyraOk;
  // The commands still out stop at their next look at the cancel; their
  // last reports reach the host before the run's own report of its end.
  settleCommands();
  return kNyraCanceled;
}

int NyraRun::endPhase(int phase) {
  if (waitPhase(phase == kPhaseMove) == kNyraCanceled) return kNyraCanceled;
  // A cancel raises the cancel counter before the failure counter: read the
  // other way round, a failure that a cancel counted is always seen with its
  // cancel, however late after the wait the cancel came.
  const bool failed = m_failureCounter != 0;
  std::function<void(int)> hook;
  {
    std::lock_guard guard(m_runLock);
    hook = m_phaseWaited;
  }
  if (hook) hook(phase);
  if (isCancelRequested()) {
    settleCommands();
    return kNyraCanceled;
  }
  return failed ? kNyraFailed : kNyraOk;
}

void NyraRun::onPhaseWaited(std::function<void(int phase)> hook) {
  std::lock_guard guard(m_runLock);
  m_phaseWaited = std::move(hook);
}

void NyraRun::settleCommands() {
  const NyraCommandSink* sink = m_sink.load();
  while (m_pendingCounter > 0 && !(sink && sink->isStopRequested())) m_wakeEvent.wait(kWaitStepMs);
}

int NyraRun::postverify(NyraMap& map) {
  map.resetVerifies();
  PhaseCounts counts;
  if (runPhase(map, kPhasePostverify, counts) != kNyraOk) return kNyraFailed;
  const int ended = endPhase(kPhasePostverify);
  return ended == kNyraFailed ? kNyraPostverifyFailed : ended;
}

int NyraRun::processAutoextract(NyraMap& map, bool countOnly, int32_t& count,
                                NyraStaging* staging) {
  const std::string localRoot = m_manager->localRoot();
  const std::string restart = m_manager->restartCommandLine();
  NyraPatchSequence patches(*this, localRoot, restart, staging);
  NyraUnzipSequence zips(*this, localRoot, restart, staging);
  count = 0;
  {
    std::lock_guard guard(map.mapLock());
    for (const auto& bundle : map.bundles()) {
      const NyraTarget* target = bundle->target();
      // A check-only run counts what lies in place; a run applies what it
      // fetched as well.
      if (!bundle->autoextract || !bundle->fromVersion.empty() || !target ||
          !(target->verifiedInTarget() || (!countOnly && target->verifiedInTransfer())))
        continue;
      if (hasType(*bundle, "application/rtpatch"))
        patches.add(bundle.get());
      else if (hasType(*bundle, "application/zip"))
        zips.add(bundle.get());
      else
        return kNyraLogicError;
      ++count;
    }
  }
  if (countOnly) return kNyraOk;
  // The sequences report to the host: they run without the map's lock.
  std::vector<NyraRestartPair> pairs;
  if (!patches.empty())
    if (const int result = patches.run(false, pairs); result != kNyraOk) return result;
  return zips.empty() ? kNyraOk : zips.run(false, pairs);
}
