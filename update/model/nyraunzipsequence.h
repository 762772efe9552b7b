#pragma once

#include <string>
#include <vector>

#include "update/model/nyraapplysequence.h"

// Extracts zip bundles ("application/zip") in order into the staging folder
// and deletes each once extracted; a bootstrap sequence goes to the patch
// library's restart call instead. An entry the metamap lists in the bundle is
// refused before it is written when its size is not the metamap's, and
// counts only with the metamap's digest; every listed file must be in the
// zip. Reports under "unzip processing" and under the names of the bundles
// and of the files extracted.
class NyraUnzipSequence : public NyraApplySequence {
 public:
  NyraUnzipSequence(NyraRun& run, const std::string& localRoot, std::string restartCommandLine,
                    NyraStaging* staging = nullptr);

  // 1 every bundle extracted and checked, 4 bootstrap handed over (or
  // collected), 11 no bundles (or none to stage into), 12 a bundle failed
  // (error number -14), 13 canceled between bundles, 0 the patch library
  // was needed and cannot be used.
  int run(bool collectMode, std::vector<NyraRestartPair>& pairs);

 private:
  int extractAll();
  // 0 extracted, else the error number (28 for a cancel).
  int extract(NyraBundle& bundle, bool& mounted);
  static bool onFileExtracted(const char* name, int extracted, int total, void* context);
  static bool onEntry(const char* name, uint32_t size, void* context);

  NyraBundle* m_current = nullptr;  // the bundle being extracted
  std::string m_refusal;            // why an entry was refused
};
