/*
 * Runs the unzip phase of an update. Without a bootstrap, extractAll mounts each bundle's zip
 * through a FileManager, extracts it into the staging folder, checks what was staged and then
 * marks the bundle applied in staging. A bootstrap instead opens the patch library and hands over
 * through runBootstrap. extract sets m_current and clears m_refusal before extraction starts. The
 * two static callbacks get the sequence back through the context pointer: onEntry refuses a listed
 * entry of the wrong size and records why in m_refusal, and onFileExtracted reports progress and
 * stops the extraction on a cancel.
 */
#include "update/model/nyraunzipsequence.h"

#include <cstdio>

#include "update/localfiles/nyrastaging.h"
#include "update/model/nyraresource.h"
#include "update/model/nyraupgradelibrary.h"
#include "update/nyraerrors.h"
#include "update/nyraresult.h"
#include "update/zipman/filemanager.h"
#include "update/zipman/zipnames.h"

namespace {

constexpr const char* kReportName = "unzip processing";
constexpr int kNotAZip = 9;
constexpr int kStoppedByCancel = 28;
constexpr int kSizeMismatch = -9;

}  // namespace

NyraUnzipSequence::NyraUnzipSequence(NyraRun& run, const std::string& localRoot,
                                     std::string restartCommandLine, NyraStaging* staging)
    : NyraApplySequence(run, kReportName, localRoot, std::move(restartCommandLine), staging) {}

int NyraUnzipSequence::run(bool collectMode, std::vector<NyraRestartPair>& pairs) {
  // An empty bundle list, or a run that is not a bootstrap and has no staging to extract into,
  // fails before anything is reported; extractAll relies on m_staging being non-null.
  if (m_bundles.empty() || (!m_bootstrap && !m_staging)) return kNyraLogicError;
  if (!m_bootstrap) return extractAll();
  // Only a bootstrap needs the patch library.
  NyraUpgradeLibrary library;
  // The library object lives only for this call, so it is opened afresh on each bootstrap run.
  if (!openLibrary(library)) return kNyraFailed;
  return runBootstrap(library, collectMode, pairs, "insufficient memory for zip processing");
}

int NyraUnzipSequence::extractAll() {
  char text[600];
  std::snprintf(text, sizeof text, "%lu zips: begin unzip sequence",
                static_cast<unsigned long>(m_bundles.size()));
  report(m_reportName, 16, int32_t(m_total), text);
  for (NyraBundle* bundle : m_bundles) {
    // A cancel is looked at here only between bundles; during an extraction, onFileExtracted
    // carries it.
    if (isCancelRequested()) return kNyraCanceled;
    const char* name = bundle->m_name.c_str();
    std::snprintf(text, sizeof text, "begin processing zip: %s", name);
    report(name, 19, int32_t(bundle->m_size), text);
    bool mounted = false;
    // mounted tells the failure text whether the zip could not be opened at all or opened and then
    // failed to extract.
    if (const int error = extract(*bundle, mounted); error != 0) {
      // An extraction the cancel cut short says nothing about the zip.
      if (isCancelRequested()) return kNyraCanceled;
      const std::string path = fileOf(*bundle);
      // A refusal from onEntry takes precedence over the generic texts, e.g. "a.txt in b.zip has
      // 2048 bytes, the metamap gives 1024".
      if (!m_refusal.empty())
        std::snprintf(text, sizeof text, "%s", m_refusal.c_str());
      else if (mounted)
        std::snprintf(text, sizeof text, "Extraction of zip file failed: %s", name);
      else
        std::snprintf(text, sizeof text, "Invalid or corrupted zip file: %s",
                      path.empty() ? name : path.c_str());
      // The report carries the error that extract returned; the error number is then replaced with
      // kBundleFailed for the caller.
      report(name, kSequenceFailure, error, text);
      setNyraErrorNumber(kBundleFailed);
      return kNyraExternalError;
    }
    // A bundle is marked applied only once its staged files also pass checkStaged.
    if (!checkStaged(*bundle, name)) return kNyraExternalError;
    // Extracted: the zip is of no further use.
    m_staging->applied(*bundle, appliesFromPackageFolder(*bundle));
  }
  report(m_reportName, 17, int32_t(m_bundles.size()), "end unzip sequence");
  return kNyraOk;
}

int NyraUnzipSequence::extract(NyraBundle& bundle, bool& mounted) {
  // The zip lies in a transfer folder or in the package folder, below the
  // local root; its entries land in the staging folder and nowhere else.
  std::string name = fileOf(bundle);
  if (name.empty()) return NyraError::kInvalid;
  // The zip path is made relative to the local root, because the FileManager's base folder is that
  // root: with root "/data", "/data/transfer/a.zip" becomes "transfer/a.zip". A separator is
  // required right after the root, so "/database/a.zip" is left whole.
  const size_t rootLength = m_localRoot.size();
  if (m_localRoot != "." && name.size() > rootLength &&
      name.compare(0, rootLength, m_localRoot) == 0 &&
      (name[rootLength] == '\\' || name[rootLength] == '/'))
    name.erase(0, rootLength + 1);
  FileManager files;
  files.setBaseFolder(m_localRoot.c_str());
  // The error number is cleared first, so a mount that fails without setting one is reported as
  // kNotAZip.
  setNyraErrorNumber(NyraError::kNone);
  mounted = files.mount(name.c_str());
  if (!mounted) return nyraErrorNumber() != NyraError::kNone ? nyraErrorNumber() : kNotAZip;
  // Not a step through a link planted in the staging folder's place.
  files.setBaseFolder(m_localRoot.c_str(), NyraStaging::kFolder);
  // Both callbacks read m_current, and onEntry writes m_refusal, so these must be set before
  // extractAll.
  m_current = &bundle;
  m_refusal.clear();
  const bool extracted = files.extractAll(onFileExtracted, this, onEntry);
  // The error is read before the unmount, which is done on every path after a successful mount.
  const int error = nyraErrorNumber();
  files.unmount(files.findArchive(name.c_str()));
  if (extracted) return 0;
  // A failed extraction with no error number set was stopped by onFileExtracted, which is taken as
  // a cancel.
  return error != NyraError::kNone ? error : kStoppedByCancel;
}

bool NyraUnzipSequence::onEntry(const char* name, uint32_t size, void* context) {
  auto* sequence = static_cast<NyraUnzipSequence*>(context);
  const NyraBundle& bundle = *sequence->m_current;
  // Entries are matched to the bundle's listed contents by their staged place under zipNamesEqual;
  // an entry that is not listed passes unchecked.
  for (const NyraResource* content : bundle.contents) {
    if (!zipNamesEqual(sequence->m_staging->placeOf(*content), name)) continue;
    if (size == content->m_size) return true;
    // A bomb, or a file other than the one listed: cut off before a byte
    // of it is written.
    char text[600];
    std::snprintf(text, sizeof text, "%s in %s has %lu bytes, the metamap gives %lu", name,
                  bundle.m_name.c_str(), static_cast<unsigned long>(size),
                  static_cast<unsigned long>(content->m_size));
    sequence->m_refusal = text;
    // Setting the error number lets extract return kSizeMismatch instead of kStoppedByCancel.
    setNyraErrorNumber(kSizeMismatch);
    return false;
  }
  return true;
}

bool NyraUnzipSequence::onFileExtracted(const char* name, int extracted, int total, void* context) {
  auto* sequence = static_cast<NyraUnzipSequence*>(context);
  char text[160];
  std::snprintf(
      text, sizeof text, "%lu %lu (total files this zip: %lu, completed: %lu",
      static_cast<unsigned long>(uint32_t(total)), static_cast<unsigned long>(uint32_t(extracted)),
      static_cast<unsigned long>(uint32_t(total)), static_cast<unsigned long>(uint32_t(extracted)));
  sequence->report(name, 20, 100, text);
  // Answering false halts extractAll.
  return !sequence->isCancelRequested();
}
