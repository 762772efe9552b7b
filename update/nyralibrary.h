#pragma once

#include <atomic>

#include "update/nyracallbackmonitor.h"
#include "update/qxnyra.h"

class NyraManager;

// The process-wide state behind the exported functions: the one manager and
// the monitor that calls the host. Each operation is one export's behaviour
// with its NyraResult; the exports add only the C names, the exception
// barrier and the copy of the error number to errno.
class NyraLibrary {
 public:
  static NyraLibrary& instance();

  int cancel();
  int destroy();
  int getDllVersion();
  int getNyraVersion(char* buffer, int* length);
  int getPackageAttention(char* buffer, int* length);
  int initialize();
  int resetLocalVerifies();
  int setLocalRootPath(const char* path);
  int setPackageName(const char* name);
  int setPackageVersion(const char* version);
  int setProgressMonitorCallback(NyraProgressCallback function, int user);
  int setRestartCommandLine(const char* commandLine);
  int setServerPriority(const char* server);
  int setSourceUri(const char* uri);
  int updatePackage(int checkOnly, bool synchronous);
  // The library is unloaded (the process ends): a run is canceled and its
  // worker threads are stopped.
  void unload();

  NyraCallbackMonitor& monitor() { return m_monitor; }
  NyraManager* manager() const { return m_manager.load(); }

 private:
  NyraLibrary() = default;

  std::atomic<NyraManager*> m_manager{nullptr};
  NyraCallbackMonitor m_monitor{m_manager};
};
