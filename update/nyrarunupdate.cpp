// The run after its metamap was fetched: load it, verify what is in place,
// fetch and move what is missing or changed, apply the bundles, verify again,
// and report how the run ended. Runs on worker threads (commands 20 and 21).

#include <cstdio>
#include <string>

#include "platform/os/text.h"
#include "update/nyraapplysequence.h"
#include "update/nyraerrors.h"
#include "update/nyramanager.h"
#include "update/nyramap.h"
#include "update/nyrapatchsequence.h"
#include "update/nyraresult.h"
#include "update/nyrarun.h"
#include "update/nyratarget.h"
#include "update/nyraunzipsequence.h"

namespace {

constexpr int kRunFailed = -9;
constexpr int kCanceledValue = -18;

bool isZip(const NyraBundle& bundle) {
  return bundle.mime && os::equalNoCase(bundle.mime->type, "application/zip");
}

bool inPlace(const NyraResource& entry) {
  const NyraTarget* target = entry.target();
  return target && target->verifiedInTarget();
}

// Whether a bootstrap bundle (of any kind, or only a zip) lies verified in
// the package folder.
bool bootstrapInPlace(NyraMap& map, bool zipOnly) {
  std::lock_guard guard(map.mapLock());
  for (const auto& bundle : map.bundles())
    if (bundle->bootstrap && inPlace(*bundle) && (!zipOnly || isZip(*bundle))) return true;
  return false;
}

}  // namespace

void NyraRun::loadCommand() {
  const int result = m_manager->loadMetamap(true);
  if (result == kNyraOk && post(kRun, nullptr) == 0) return;
  const int error = nyraErrorNumber();
  int32_t value = -20;
  const char* text = "metamap load failed (fatal)";
  if (result == kNyraMapSyntaxError) {
    value = -11;
    text = "metamap syntax error (fatal)";
  } else if (result != kNyraOk && error == -23) {
    value = -23;
    text = "process executable mismatch (fatal)";
  } else if (result != kNyraOk && error == -22) {
    value = -22;
    text = "signature verification failed (fatal)";
  }
  m_runResult = value;
  // Straight to the host: this report ends the run here, not through the
  // finish command.
  reportToHost(kRunFailed, value, text);
  closeRun();
}

void NyraRun::runUpdate() {
  const std::shared_ptr<NyraMap> map = m_manager->map();
  const int32_t mode = m_runMode;
  const int result = map && (mode == kFullUpdate || mode == kCheckOnly)
                         ? runSteps(*map, mode == kCheckOnly)
                         : kNyraLogicError;
  if (result != kEndReported) endRun(result);
  closeRun();
}

int NyraRun::runSteps(NyraMap& map, bool checkOnly) {
  // Everything is verified first, without reports: the host hears what the
  // run does about the files, not every file it looked at.
  m_monitorWithheld = true;
  PhaseCounts counts;
  int result = runPhase(map, kPhaseVerify, counts);
  if (result == kNyraOk) result = waitPhase(false);
  m_monitorWithheld = false;
  if (result != kNyraOk) return result;
  result = checkOnly ? checkOnlyOutcome(map) : fetchAll(map);
  if (result != kNyraOk) return result;
  if ((result = moveAll(map)) != kNyraOk) return result;
  if (!checkOnly && (result = applyBundles(map)) != kNyraOk) return result;
  if (postverify(map) != kNyraOk) {
    m_runSucceeded = false;
    m_runResult = -21;
    reportStatus(nullptr, -17, -21, "postverify failed");
    return kEndReported;
  }
  return kNyraOk;
}

int NyraRun::checkOnlyOutcome(NyraMap& map) {
  PhaseCounts counts;
  if (runPhase(map, kPhaseCount, counts) != kNyraOk) return kNyraFailed;
  int32_t autoextracts = 0;
  const int counted = processAutoextract(map, true, autoextracts);
  if (counted != kNyraOk) return counted;
  m_pendingCounter = 0;
  if (!map.m_sequenceNeeded && counts.files == 0 && counts.bytes == 0 && counts.moves == 0 &&
      autoextracts == 0)
    return kNyraOk;  // nothing to do: the move phase finds nothing either
  const bool bootstrap = bootstrapInPlace(map, false);
  char text[160];
  std::snprintf(text, sizeof text,
                "%s update needed. files=%d, bytes=%d, moves=%d, autoextracts=%d",
                bootstrap ? "bootstrap" : "package", int(counts.files), int32_t(counts.bytes),
                int(counts.moves), int(autoextracts));
  m_runResult = bootstrap ? -17 : 0;
  reportStatus(nullptr, bootstrap ? 18 : 26, int32_t(counts.bytes), text);
  return kEndReported;
}

int NyraRun::fetchAll(NyraMap& map) {
  if (!collectSources(false, true)) {
    m_runResult = -2;
    reportStatus(nullptr, kRunFailed, -2,
                 "package update failed - no valid resource locators found in the metamap");
    return kEndReported;
  }
  sortServers();
  PhaseCounts counts;
  if (runPhase(map, kPhaseFetch, counts) != kNyraOk) return kNyraFailed;
  if (waitPhase(false) == kNyraOk && m_failureCounter == 0) return kNyraOk;
  const int32_t value = isCancelRequested() ? kCanceledValue : -12;
  m_runResult = value;
  setNyraErrorNumber(value);
  reportStatus(
      nullptr, kRunFailed, value,
      "package update failed - canceled or resource xfer err or failed verify after transfer");
  return kEndReported;
}

int NyraRun::moveAll(NyraMap& map) {
  PhaseCounts counts;
  if (runPhase(map, kPhaseMove, counts) != kNyraOk) return kNyraFailed;
  if (waitPhase(true) == kNyraCanceled) return kNyraCanceled;
  if (m_failureCounter == 0) return kNyraOk;
  m_runResult = -13;
  reportStatus(nullptr, kRunFailed, -13,
               "package update failed - a resource could not be moved to the target directory");
  return kEndReported;
}

int NyraRun::applyBundles(NyraMap& map) {
  const std::string localRoot = m_manager->localRoot();
  const std::string restart = m_manager->restartCommandLine();
  // A bootstrap zip goes to the patch library's restart call together with
  // a bootstrap patch sequence's pairs: one call for both.
  const bool bootstrapZip = bootstrapInPlace(map, true);
  std::vector<NyraRestartPair> pairs;
  bool bootstrapPending = false;
  if (map.m_sequenceNeeded) {
    NyraPatchSequence patches(*this, localRoot, restart);
    {
      std::lock_guard guard(map.mapLock());
      for (NyraBundle* bundle : map.m_sequencePlan) patches.add(bundle);
    }
    const int result = patches.run(bootstrapZip, pairs);
    if (result == kNyraBootstrapUpdateNeeded)
      bootstrapPending = true;
    else if (result != kNyraOk)
      return result;
  }
  if (bootstrapZip) {
    NyraUnzipSequence zips(*this, localRoot, restart);
    {
      std::lock_guard guard(map.mapLock());
      for (const auto& bundle : map.bundles())
        if (bundle->autoextract && isZip(*bundle) && inPlace(*bundle)) zips.add(bundle.get());
    }
    return zips.run(false, pairs);
  }
  if (bootstrapPending) return kNyraBootstrapUpdateNeeded;
  int32_t count = 0;
  return processAutoextract(map, false, count);
}

void NyraRun::endRun(int result) {
  if (result == kNyraOk) {
    m_runSucceeded = true;
    m_runResult = 0;
    reportStatus(nullptr, 10, 0, "package update succeeded");
    return;
  }
  // A bootstrap was handed to the patch library, which said so (18); the
  // run itself did not fail.
  if (result == kNyraBootstrapUpdateNeeded) {
    m_runResult = -17;
    return;
  }
  int32_t value;
  const char* text;
  if (result == kNyraCanceled || isCancelRequested()) {
    value = kCanceledValue;
    text = "package update canceled";
  } else if (result == kNyraExternalError) {
    value = -14;
    text = "package update failed (bundle processing error)";
  } else if (result != kNyraFailed) {
    value = -19;
    text = "package update failed: logic or unknown error";
  } else {
    value = nyraErrorNumber() != 0 ? nyraErrorNumber() : -19;
    text = "package update failed: system error";
  }
  m_runResult = value;
  setNyraErrorNumber(value);
  reportStatus(nullptr, kRunFailed, value, text);
}

void NyraRun::closeRun() {
  const int error = nyraErrorNumber();
  m_manager->removeTransferDirectory();
  finish();
  stopWorker(false);
  setNyraErrorNumber(error);
}
