/*
 * Runs the steps that the patch and unzip sequences share, over bundles collected by add under a
 * lock. Each failure is reported to the host and also sets the error number. checkStaged compares
 * the staged files with the metamap, and openLibrary loads and then binds the patch library.
 * runBootstrap either hands each bundle's file and the local root to the library's restart call
 * or, in collect mode, only gathers them. A file is read from its transfer copy only when the
 * target verified it in transfer.
 */
#include "update/model/nyraapplysequence.h"

#include <cstdio>
#include <new>
#include <optional>

#include "platform/os/paths.h"
#include "update/localfiles/nyrastaging.h"
#include "update/model/nyraresource.h"
#include "update/model/nyrarun.h"
#include "update/model/nyraupgradelibrary.h"
#include "update/nyraerrors.h"
#include "update/nyramanager.h"
#include "update/nyraresult.h"

namespace {

// Error number set when the bootstrap step hands its bundles over or collects them.
constexpr int kBootstrapNeeded = -17;

std::string withoutSeparator(const std::string& root) {
  if (root.empty()) return ".";
  const char last = root.back();
  // Drops one trailing slash or backslash, so "C:\app\" becomes "C:\app", and an empty root
  // becomes ".".
  return last == '\\' || last == '/' ? root.substr(0, root.size() - 1) : root;
}

}  // namespace

NyraApplySequence::NyraApplySequence(NyraRun& run, const char* reportName,
                                     const std::string& localRoot, std::string restartCommandLine,
                                     NyraStaging* staging)
    : m_run(run),
      m_reportName(reportName),
      m_monitor(run.monitor()),
      m_restartCommandLine(std::move(restartCommandLine)),
      m_localRoot(withoutSeparator(localRoot)),
      m_nativeLocalRoot(os::nativePath(m_localRoot).value_or(m_localRoot)),
      m_staging(staging) {}

void NyraApplySequence::add(NyraBundle* bundle) {
  std::lock_guard guard(m_lock);
  // m_total sums the sizes of the added bundles and is later reported as the bootstrap step's
  // value.
  m_total += bundle->m_size;
  m_bundles.push_back(bundle);
  if (bundle->bootstrap) m_bootstrap = true;
}

void NyraApplySequence::report(const char* name, int code, int value, const char* text) {
  if (!m_monitor) return;
  NyraStatus status;
  status.code = code;
  status.text = text ? text : "";
  status.value = value;
  try {
    m_monitor->report(name, &status);
  } catch (...) {
    // The host's fault must not end the worker thread.
  }
}

bool NyraApplySequence::isCancelRequested() const {
  return m_run.isCancelRequested();
}

bool NyraApplySequence::appliesFromPackageFolder(NyraBundle& bundle) const {
  const NyraTarget* target = bundle.target();
  // A bundle without a target, or whose target was not verified in transfer, is read from the
  // package folder.
  return !target || !target->verifiedInTransfer();
}

std::string NyraApplySequence::fileOf(NyraBundle& bundle) const {
  NyraTarget* target = bundle.target();
  if (!target) return std::string();
  const char* path =
      appliesFromPackageFolder(bundle) ? target->targetPath() : target->transferPath();
  return path ? path : std::string();
}

std::string NyraApplySequence::nativeFileOf(NyraBundle& bundle) const {
  const std::string path = fileOf(bundle);
  // An empty path stays empty, and a path with no system form also yields an empty string.
  return path.empty() ? path : os::nativePath(path).value_or(std::string());
}

bool NyraApplySequence::checkStaged(NyraBundle& bundle, const char* name) {
  const NyraResource* failed = nullptr;
  const int code = m_staging->checkContents(bundle, failed);
  // A nonzero code becomes the report's value: -1 means a missing file, -9 a wrong size, and any
  // other code a digest mismatch.
  if (code == 0) return true;
  const char* file = failed ? failed->m_name.c_str() : "";
  const char* from = bundle.m_name.c_str();
  char text[600];
  if (code == -1)
    std::snprintf(text, sizeof text, "%s is missing from %s", file, from);
  else if (code == -9)
    std::snprintf(text, sizeof text, "%s from %s does not have the size the metamap gives", file,
                  from);
  else
    std::snprintf(text, sizeof text, "%s from %s does not match its md5 digest", file, from);
  report(name, kSequenceFailure, code, text);
  setNyraErrorNumber(kBundleFailed);
  return false;
}

bool NyraApplySequence::openLibrary(NyraUpgradeLibrary& library) {
  char text[320];
  // A failed load sets kNoEntry; a library that loads but cannot bind sets -16 instead.
  if (!library.load(m_run.manager()->map().get(), m_run.manager()->localRoot())) {
    std::snprintf(text, sizeof text, "unable to open %s", NyraUpgradeLibrary::kFileName);
    report(m_reportName, kSequenceFailure, NyraError::kNoEntry, text);
    setNyraErrorNumber(NyraError::kNoEntry);
    return false;
  }
  if (!library.bind()) {
    std::snprintf(text, sizeof text, "unable to map function address(s) to %s",
                  library.file().c_str());
    report(m_reportName, kSequenceFailure, kSequenceFailure, text);
    setNyraErrorNumber(kSequenceFailure);
    return false;
  }
  return true;
}

int NyraApplySequence::runBootstrap(NyraUpgradeLibrary& library, bool collectMode,
                                    std::vector<NyraRestartPair>& pairs, const char* memoryText) {
  std::vector<NyraFilePair> filePairs;
  // pairs may already hold the pairs that earlier sequences collected, and this sequence's bundles
  // are appended after them; filePairs points into those strings, so pairs must not change until
  // the restart call returns.
  try {
    for (NyraBundle* bundle : m_bundles)
      pairs.push_back({nativeFileOf(*bundle), m_nativeLocalRoot});
    if (!collectMode) {
      filePairs.reserve(pairs.size());
      for (const NyraRestartPair& pair : pairs)
        filePairs.push_back({pair.path.c_str(), pair.folder.c_str()});
    }
  } catch (const std::bad_alloc&) {
    report(m_reportName, kSequenceFailure, NyraError::kNoMemory, memoryText);
    setNyraErrorNumber(NyraError::kNoMemory);
    return kNyraFailed;
  }
  int code = 0;
  if (!collectMode) {
    code = library.patchFilesWithRestart(filePairs, m_restartCommandLine.c_str());
    // The handed-over pairs are used up, so a later collect starts afresh.
    pairs.clear();
  }
  // In collect mode code stays 0, so collecting reports the same bootstrap-needed status as a
  // successful hand-over.
  if (code == 0) {
    report(m_reportName, 18, int32_t(m_total), "bootstrap update is needed");
    setNyraErrorNumber(kBootstrapNeeded);
    return kNyraBootstrapUpdateNeeded;
  }
  // Any nonzero library code is turned into the library's own text for the report.
  report(m_reportName, kSequenceFailure, kBundleFailed, library.errorText(code).c_str());
  setNyraErrorNumber(kBundleFailed);
  return kNyraExternalError;
}
