/*
 * Forwards library reports to the host's function. report copies the function and user value under
 * the lock, then calls the host outside it while a per-thread depth marks the thread as inside the
 * callback. An answer of 0 cancels the manager's run, if a manager exists.
 */
#include "update/nyracallbackmonitor.h"

#include "update/nyramanager.h"

namespace {

// A counter rather than a flag, so a report made while the host's function is already running
// leaves the depth above zero until the outermost call returns.
thread_local int t_callbackDepth = 0;

// Marks the thread as inside the host's function for the call's extent.
struct CallbackScope {
  CallbackScope() { ++t_callbackDepth; }
  ~CallbackScope() { --t_callbackDepth; }
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;
};

}  // namespace

void NyraCallbackMonitor::setHost(NyraProgressCallback function, int user) {
  std::lock_guard guard(m_hostLock);
  m_function = function;
  m_user = user;
}

bool NyraCallbackMonitor::insideCallback() {
  return t_callbackDepth > 0;
}

void NyraCallbackMonitor::report(const char* name, NyraStatus* status) {
  NyraProgressCallback function;
  int user;
  {
    std::lock_guard guard(m_hostLock);
    function = m_function;
    user = m_user;
  }
  if (!function || !status) return;
  // The host gets a copy of the flag, so anything it writes there is not carried back into status.
  char flag = char(status->flag);
  unsigned char answer;
  {
    CallbackScope scope;
    answer = function(user, name ? name : "", &status->code, &status->value, &flag,
                      status->text ? status->text : "");
  }
  if (answer == 0)
    if (NyraManager* manager = m_manager.load()) manager->cancel();
}
