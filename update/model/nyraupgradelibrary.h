#pragma once

#include <string>
#include <vector>

#include "platform/os/modules.h"
#include "update/model/nyraupgrade.h"

class NyraMap;

// The outside patch library while a patch or bootstrap sequence runs. It is
// loaded from the system's library path or from the folder named by
// QXNYRA_PATCH_DIR, never from a folder the update writes into, unless the
// file there is a resource of the signed metamap: then its size and digest
// are checked on the open file, and that open file is what loads.
class NyraUpgradeLibrary {
 public:
  static constexpr const char* kFileName = "libupgrade.so";

  // False with error number 2 when no copy loads. localRoot is the manager's
  // (an empty one is the current folder).
  bool load(NyraMap* map, const std::string& localRoot);
  // Binds the three exports: false with error number -16 when one is missing.
  bool bind();
  // The file that was loaded, for messages.
  const std::string& file() const { return m_module.path(); }

  int patchFiles(const char* patchFile, const char* folder, NyraPatchProgressCallback progress,
                 NyraPatchStatusCallback status, void* context);
  int patchFilesWithRestart(const std::vector<NyraFilePair>& pairs, const char* commandLine);
  // The library's text for an error code, else "Undefined external error: "
  // and the code.
  std::string errorText(int code);

 private:
  bool loadShipped(NyraMap* map);

  os::Module m_module;
  NyraPatchFilesFunction m_patchFiles = nullptr;
  NyraPatchFilesWithRestartFunction m_patchFilesWithRestart = nullptr;
  NyraLoadErrorStringFunction m_loadErrorString = nullptr;
};
