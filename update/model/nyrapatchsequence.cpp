#include "update/model/nyrapatchsequence.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "update/localfiles/nyrastaging.h"
#include "update/model/nyraresource.h"
#include "update/model/nyraupgradelibrary.h"
#include "update/nyraerrors.h"
#include "update/nyraresult.h"

namespace {

constexpr const char* kReportName = "patch process";
constexpr int kPatchCanceled = 5;
constexpr size_t kMaxStatusText = 511;

// The patch library's status text without the white space around it.
std::string trimmed(const char* text) {
  std::string_view view = text ? text : "";
  while (!view.empty() && std::isspace(static_cast<unsigned char>(view.front())))
    view.remove_prefix(1);
  while (!view.empty() && std::isspace(static_cast<unsigned char>(view.back())))
    view.remove_suffix(1);
  return std::string(view.substr(0, kMaxStatusText));
}

// The number at the text's first digit (0 when there is none).
int32_t numberIn(const char* text) {
  const char* digit = text;
  while (digit && *digit && !std::isdigit(static_cast<unsigned char>(*digit))) ++digit;
  return digit ? std::atoi(digit) : 0;
}

unsigned long printed(int value) {
  return static_cast<unsigned long>(static_cast<uint32_t>(value));
}

}  // namespace

NyraPatchSequence::NyraPatchSequence(NyraRun& run, const std::string& localRoot,
                                     std::string restartCommandLine, NyraStaging* staging)
    : NyraApplySequence(run, kReportName, localRoot, std::move(restartCommandLine), staging) {}

int NyraPatchSequence::run(bool collectMode, std::vector<NyraRestartPair>& pairs) {
  if (m_bundles.empty() || (!m_bootstrap && !m_staging)) return kNyraLogicError;
  NyraUpgradeLibrary library;
  if (!openLibrary(library)) return kNyraFailed;
  if (m_bootstrap)
    return runBootstrap(library, collectMode, pairs, "insufficient memory for patch processing");
  return applyAll(library);
}

int NyraPatchSequence::applyAll(NyraUpgradeLibrary& library) {
  char text[320];
  // A patch changes files where it finds them: it is given copies of the
  // files in place, and what it makes counts only once checked.
  // The files the new version no longer lists are there too, for a patch
  // to delete as it would in place.
  for (NyraBundle* bundle : m_bundles)
    if (!m_staging->copyInstalledContents(*bundle) ||
        (bundle == m_bundles.front() && !m_staging->copyDroppedFiles())) {
      const int error = nyraErrorNumber();
      std::snprintf(text, sizeof text, "unable to stage the files of patch %s",
                    bundle->m_name.c_str());
      report(m_reportName, kSequenceFailure, error, text);
      setNyraErrorNumber(kBundleFailed);
      return kNyraExternalError;
    }
  std::snprintf(text, sizeof text, "%lu patches: begin patch sequence",
                static_cast<unsigned long>(m_bundles.size()));
  report(m_reportName, 16, int32_t(m_total), text);
  for (NyraBundle* bundle : m_bundles) {
    std::snprintf(text, sizeof text, "begin processing patch: %s", bundle->m_name.c_str());
    report(m_reportName, 19, int32_t(bundle->m_size), text);
    const std::string patchFile = nativeFileOf(*bundle);
    const int code = library.patchFiles(patchFile.c_str(), m_staging->nativeFolder().c_str(),
                                        onProgress, onStatus, this);
    if (code == 0) {
      // Applied: the patch is of no further use.
      m_staging->applied(*bundle, appliesFromPackageFolder(*bundle));
      continue;
    }
    if (code == kPatchCanceled || isCancelRequested()) return kNyraCanceled;
    report(m_reportName, kSequenceFailure, kBundleFailed, library.errorText(code).c_str());
    setNyraErrorNumber(kBundleFailed);
    return kNyraExternalError;
  }
  // What the library made counts only as plain files below the local root.
  if (std::string refusal; !m_staging->survey(refusal)) {
    report(m_reportName, kSequenceFailure, kBundleFailed, refusal.c_str());
    setNyraErrorNumber(kBundleFailed);
    return kNyraExternalError;
  }
  // Only the whole chain has to give the files it lists.
  for (NyraBundle* bundle : m_bundles)
    if (!checkStaged(*bundle, m_reportName)) return kNyraExternalError;
  report(m_reportName, 17, int32_t(m_bundles.size()), "end patch sequence");
  return kNyraOk;
}

int NyraPatchSequence::onProgress(int completed, int total, int percent, void* context) {
  auto* sequence = static_cast<NyraPatchSequence*>(context);
  char text[160];
  std::snprintf(text, sizeof text,
                "%lu %lu (%lu percent complete.  total files this patch: %lu, completed: %lu",
                printed(total), printed(completed), printed(percent), printed(total),
                printed(completed));
  sequence->report(kReportName, 20, percent, text);
  return sequence->isCancelRequested() ? 0 : 1;
}

int NyraPatchSequence::onStatus(int statusNumber, const char* text, void* context) {
  auto* sequence = static_cast<NyraPatchSequence*>(context);
  sequence->status(statusNumber, text);
  return sequence->isCancelRequested() ? 0 : 1;
}

void NyraPatchSequence::status(int statusNumber, const char* text) {
  // The number goes into the value's upper half, in 32 bits as the host gets it.
  const int32_t withLast = int32_t(uint32_t(m_lastStatusNumber) * 65536u + 1u);
  const int32_t withNumber = int32_t(uint32_t(statusNumber) * 65536u + 1u);
  switch (statusNumber) {
    case 0: report(m_reportName, 25, 1, ""); return;
    case 1:
    case 3:
      m_lastStatusNumber = numberIn(text);
      report(m_reportName, 25, 0, "");
      return;
    case 2: report(m_reportName, 23, withLast, trimmed(text).c_str()); return;
    case 4:
      report(m_reportName, m_lastStatusNumber == 27 || m_lastStatusNumber == 29 ? 21 : 22, withLast,
             trimmed(text).c_str());
      return;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9: report(m_reportName, 24, withNumber, trimmed(text).c_str()); return;
    case 10: report(m_reportName, 22, 0x90001, trimmed(text).c_str()); return;
    default: {
      char unknown[64];
      std::snprintf(unknown, sizeof unknown, "Unknown status result: %d\n", statusNumber);
      report(m_reportName, 24, withNumber, unknown);
      return;
    }
  }
}
