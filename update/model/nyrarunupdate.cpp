// The run after its metamap was fetched: load it, verify what is in place,
// fetch and move what is missing or changed, apply the bundles, verify again,
// and report how the run ended. Runs on worker threads (commands 20 and 21).

#include <cstdio>
#include <string>

#include "platform/os/text.h"
#include "update/localfiles/nyralocalfiles.h"
#include "update/localfiles/nyramovejournal.h"
#include "update/localfiles/nyrastaging.h"
#include "update/model/nyraapplysequence.h"
#include "update/model/nyramap.h"
#include "update/model/nyrapatchsequence.h"
#include "update/model/nyrarun.h"
#include "update/model/nyratarget.h"
#include "update/model/nyraunzipsequence.h"
#include "update/nyraerrors.h"
#include "update/nyrahostreports.h"
#include "update/nyramanager.h"
#include "update/nyraresult.h"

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
  NyraHostReports reports;
  const int result = m_manager->loadMetamap(true, reports);
  const int loadError = nyraErrorNumber();
  reports.deliver(monitor());
  setNyraErrorNumber(loadError);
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
  } else if (result != kNyraOk && error == -20) {
    text = "metamap refused: older than the installed version (fatal)";
  }
  m_runResult = value;
  // Straight to the host: this report ends the run here, not through the
  // finish command.
  reportToHost(kRunFailed, value, text);
  closeRun();
}

void NyraRun::runUpdate() {
  m_updating = true;
  const std::shared_ptr<NyraMap> map = m_manager->map();
  const int32_t mode = m_runMode;
  {
    std::lock_guard guard(m_runLock);
    m_journal = std::make_unique<NyraMoveJournal>(m_manager->localRoot(), fileOperations());
  }
  const int result = map && (mode == kFullUpdate || mode == kCheckOnly)
                         ? runSteps(*map, mode == kCheckOnly)
                         : kNyraLogicError;
  if (result != kEndReported) endRun(result, map.get());
  closeRun();
  m_updating = false;
}

int NyraRun::runSteps(NyraMap& map, bool checkOnly) {
  // Everything is verified first, without reports: the host hears what the
  // run does about the files, not every file it looked at.
  m_monitorWithheld = true;
  PhaseCounts counts;
  int result = runPhase(map, kPhaseVerify, counts);
  // A file found wrong is one to fetch: of how this phase ended, only a
  // cancel ends the run.
  if (result == kNyraOk && endPhase(kPhaseVerify) == kNyraCanceled) result = kNyraCanceled;
  m_monitorWithheld = false;
  if (result != kNyraOk) return result;
  result = checkOnly ? checkOnlyOutcome(map) : fetchAll(map);
  if (result != kNyraOk) return result;
  if ((result = moveAll(map)) != kNyraOk) return result;
  if (!checkOnly && (result = applyBundles(map)) != kNyraOk) return result;
  // A cancel while the run reads back what it left in place is a cancel:
  // nothing was found wrong with the files.
  if ((result = postverify(map)) == kNyraCanceled) return result;
  if (result != kNyraOk) {
    m_runSucceeded = false;
    m_runResult = -21;
    undoMoves(map);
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
  // The count posts nothing, yet it ends as every phase does: a cancel that
  // came meanwhile ends the run, whatever the count found.
  if (endPhase(kPhaseCount) == kNyraCanceled) return kNyraCanceled;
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
  const int ended = endPhase(kPhaseFetch);
  if (ended == kNyraOk) return kNyraOk;
  const int32_t value = ended == kNyraCanceled ? kCanceledValue : -12;
  m_runResult = value;
  setNyraErrorNumber(value);
  reportStatus(
      nullptr, kRunFailed, value,
      "package update failed - canceled or resource xfer err or failed verify after transfer");
  return kEndReported;
}

int NyraRun::moveAll(NyraMap& map) {
  PhaseCounts counts;
  std::vector<PhaseStep> steps;
  if (planPhase(map, kPhaseMove, counts, steps) != kNyraOk) return kNyraFailed;
  // Every move is written down before the first is made.
  std::vector<std::pair<std::string, std::string>> moves;
  for (const PhaseStep& step : steps)
    if (step.kind == PhaseStep::kPost) {
      const char* from = step.target->transferPath();
      const char* to = step.target->targetPath();
      if (from && to) moves.emplace_back(from, to);
    }
  if (!journal().recordMoves(moves)) return journalFailed(map);
  if (takeSteps(steps) != kNyraOk) return kNyraFailed;
  const int ended = endPhase(kPhaseMove);
  return ended == kNyraFailed ? moveFailed(map) : ended;
}

int NyraRun::moveFailed(NyraMap& map) {
  // A move may fail while a cancel comes: the run ends as canceled, and
  // its end (endRun) undoes the moves.
  if (isCancelRequested()) return kNyraCanceled;
  m_runResult = -13;
  undoMoves(map);
  reportStatus(nullptr, kRunFailed, -13,
               "package update failed - a resource could not be moved to the target directory");
  return kEndReported;
}

int NyraRun::journalFailed(NyraMap& map) {
  const int error = nyraErrorNumber();
  const std::string text = "unable to write down the run's moves: " + nyraErrorText(error);
  reportToHost(-8, error, text.c_str());
  setNyraErrorNumber(error);
  return moveFailed(map);
}

int NyraRun::applyBundles(NyraMap& map) {
  const std::string localRoot = m_manager->localRoot();
  const std::string restart = m_manager->restartCommandLine();
  NyraStaging staging(*m_manager);
  // A bootstrap zip goes to the patch library's restart call together with
  // a bootstrap patch sequence's pairs: one call for both.
  const bool bootstrapZip = bootstrapInPlace(map, true);
  std::vector<NyraRestartPair> pairs;
  int result = kNyraOk;
  if (map.m_sequenceNeeded) {
    NyraPatchSequence patches(*this, localRoot, restart, &staging);
    {
      std::lock_guard guard(map.mapLock());
      for (NyraBundle* bundle : map.m_sequencePlan) patches.add(bundle);
    }
    result = patches.run(bootstrapZip, pairs);
    if (result != kNyraOk && result != kNyraBootstrapUpdateNeeded) return result;
  }
  if (bootstrapZip) {
    NyraUnzipSequence zips(*this, localRoot, restart);
    {
      std::lock_guard guard(map.mapLock());
      for (const auto& bundle : map.bundles())
        if (bundle->autoextract && isZip(*bundle) && inPlace(*bundle)) zips.add(bundle.get());
    }
    result = zips.run(false, pairs);
  } else if (result == kNyraOk) {
    int32_t count = 0;
    result = processAutoextract(map, false, count, &staging);
  }
  if (result != kNyraOk && result != kNyraBootstrapUpdateNeeded) return result;
  const int installed = installStaged(map, staging);
  return installed == kNyraOk ? result : installed;
}

int NyraRun::installStaged(NyraMap& map, NyraStaging& staging) {
  // Whatever the bundles left there, the last look decides what moves in.
  if (std::string refusal; !staging.survey(refusal)) {
    reportToHost(-16, -14, refusal.c_str());
    return kNyraExternalError;
  }
  const std::vector<std::pair<std::string, std::string>>& moves = staging.moves();
  const std::vector<std::string>& removals = staging.removals();
  NyraMoveJournal& moving = journal();
  if (!moving.recordMoves(moves) || !moving.recordRemovals(removals)) return journalFailed(map);
  bool done = true;
  for (size_t i = 0; done && i < moves.size(); ++i)
    done = moving.move(moves[i].first.c_str(), moves[i].second.c_str());
  for (size_t i = 0; done && i < removals.size(); ++i) done = moving.remove(removals[i].c_str());
  return done ? kNyraOk : moveFailed(map);
}

void NyraRun::endRun(int result, NyraMap* map) {
  int error = nyraErrorNumber();
  if (result == kNyraOk || result == kNyraBootstrapUpdateNeeded) {
    // The metamap describes the package once the whole update is in place;
    // a handed-over bootstrap completes it only after the host ends.
    if (result == kNyraOk && !moveMetamapIntoPlace()) {
      if (map) undoMoves(*map);
      m_runResult = -13;
      setNyraErrorNumber(-13);
      reportStatus(nullptr, kRunFailed, -13,
                   "package update failed - a resource could not be moved to the target directory");
      return;
    }
    // The run is at the new version only once its journal is gone for good:
    // until then the journal's undo, the run's own or the next start's,
    // brings back the old one.
    if (!journal().commit()) {
      error = nyraErrorNumber();
      result = kNyraFailed;
    }
  }
  if (result != kNyraOk && result != kNyraBootstrapUpdateNeeded && map) undoMoves(*map);
  setNyraErrorNumber(error);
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

bool NyraRun::moveMetamapIntoPlace() {
  // The fetched metamap replaces the local one as the run's last move.
  NyraMoveJournal& moving = journal();
  NyraTarget* target = metamapTarget();
  const char* from = target ? target->transferPath() : nullptr;
  const char* to = target ? target->targetPath() : nullptr;
  if (!from || !to) return true;
  // A fetched metamap that cannot be looked at fails the run: taken for
  // none, it would leave the new files under the old metamap.
  switch (NyraLocalFiles(m_manager->localRoot()).presence(from)) {
    case NyraLocalFiles::Presence::Missing: return true;
    case NyraLocalFiles::Presence::Unknown: return false;
    case NyraLocalFiles::Presence::There: break;
  }
  return moving.recordMoves({{from, to}}) && moving.move(from, to);
}

void NyraRun::undoMoves(NyraMap& map) {
  const int error = nyraErrorNumber();
  // A failure or a cancel ends a phase's wait early; the moves still out
  // finish first, or one could land after it was undone.
  settleCommands();
  NyraMoveJournal& moving = journal();
  if (!moving.empty()) {
    if (!moving.rollBack()) {
      // Named as the next start's recovery names it.
      const int failure = nyraErrorNumber();
      const NyraMoveJournal::Stuck stuck = moving.stuck();
      const std::string text = "unable to put back what the run replaced: " + stuck.why + "; " +
                               NyraMoveJournal::whatStays(stuck);
      reportToHost(-8, failure, text.c_str());
    }
    // What was found correct before may have moved since.
    map.resetVerifies();
  }
  setNyraErrorNumber(error);
}

NyraMoveJournal& NyraRun::journal() {
  std::lock_guard guard(m_runLock);
  if (!m_journal)
    m_journal = std::make_unique<NyraMoveJournal>(m_manager->localRoot(), fileOperations());
  return *m_journal;
}

void NyraRun::closeRun() {
  const int error = nyraErrorNumber();
  // A fetched metamap that did not become the local one, and whatever the
  // run staged, have served, unless a journal the run could not clear up
  // still names them.
  NyraLocalFiles files(m_manager->localRoot());
  NyraFileOperations& operations = fileOperations();
  if (!NyraMoveJournal::journalLeft(files)) {
    if (NyraTarget* target = metamapTarget())
      if (const char* fetched = target->transferPath())
        if (files.presence(fetched) == NyraLocalFiles::Presence::There)
          operations.removeFile(files, fetched);
    const std::string staging = files.root() + NyraStaging::kFolder;
    if (files.presence(staging.c_str()) == NyraLocalFiles::Presence::There)
      operations.removeFolderWithContents(files, staging);
  }
  m_manager->removeTransferDirectory();
  finish();
  stopWorker(false);
  setNyraErrorNumber(error);
}
