#pragma once

#include <atomic>
#include <mutex>

#include "update/nyraprogress.h"
#include "update/qxnyra.h"

class NyraManager;

// Turns the library's reports into calls of the host's function; an answer
// of 0 cancels the run. Requester reports never reach the host.
class NyraCallbackMonitor : public NyraProgressMonitor {
 public:
  explicit NyraCallbackMonitor(const std::atomic<NyraManager*>& manager) : m_manager(manager) {}

  // Replaces the function and the user value together, so a report never
  // pairs the new function with the old value.
  void setHost(NyraProgressCallback function, int user);
  void report(const char* name, NyraStatus* status) override;

  // True on a thread that is inside the host's function.
  static bool insideCallback();

 private:
  const std::atomic<NyraManager*>& m_manager;
  std::mutex m_hostLock;
  NyraProgressCallback m_function = nullptr;
  int m_user = 0;
};
