#include "update/nyralibrary.h"

#include <ace/Log_Msg.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "update/model/nyramap.h"
#include "update/nyraerrors.h"
#include "update/nyramanager.h"
#include "update/nyraresult.h"

namespace {

int invalidArgument() {
  setNyraErrorNumber(NyraError::kInvalid);
  return kNyraFailed;
}

// Copies text into the host's buffer of *length bytes, cut to fit, and
// tells the host how many characters it got.
int copyToHost(const std::string& text, char* buffer, int* length) {
  if (!buffer || !length || *length < 1) return invalidArgument();
  const size_t copied = std::min(text.size(), size_t(*length - 1));
  std::memcpy(buffer, text.data(), copied);
  buffer[copied] = '\0';
  *length = int(copied);
  return kNyraOk;
}

}  // namespace

NyraLibrary& NyraLibrary::instance() {
  // Never destroyed: a host that ends without QXNyra_Destroy may still have
  // worker threads reporting through the monitor while statics go away.
  static NyraLibrary* library = new NyraLibrary;
  return *library;
}

int NyraLibrary::initialize() {
  if (m_manager.load()) return kNyraBusy;
  NyraManager* manager = new (std::nothrow) NyraManager;
  if (!manager) {
    setNyraErrorNumber(NyraError::kNoMemory);
    return kNyraFailed;
  }
  NyraManager* expected = nullptr;
  if (!m_manager.compare_exchange_strong(expected, manager)) {
    delete manager;
    return kNyraBusy;
  }
  return kNyraOk;
}

int NyraLibrary::destroy() {
  // Deleting the manager from inside a report would pull the run out from
  // under the thread that is reporting.
  if (NyraCallbackMonitor::insideCallback()) return kNyraBusy;
  NyraManager* manager = m_manager.exchange(nullptr);
  if (!manager) return kNyraBusy;
  m_monitor.setHost(nullptr, 0);
  manager->cancelAndWaitForRun();
  delete manager;
  return kNyraOk;
}

void NyraLibrary::unload() {
  NyraManager* manager = m_manager.load();
  if (!manager) return;
  manager->cancel();
  manager->run().shutDown();
}

int NyraLibrary::cancel() {
  NyraManager* manager = m_manager.load();
  if (!manager) return kNyraBusy;
  manager->cancel();
  return kNyraOk;
}

int NyraLibrary::getDllVersion() {
  ACE_Log_Msg* log = ACE_LOG_MSG;
  if (log->flags() & ACE_Log_Msg::STDERR) log->clr_flags(ACE_Log_Msg::STDERR);
  log->set_flags(ACE_Log_Msg::SILENT);
  return kNyraOk;
}

int NyraLibrary::getNyraVersion(char* buffer, int* length) {
  if (!m_manager.load()) return kNyraBusy;
  return copyToHost(NyraManager::languageVersion(), buffer, length);
}

int NyraLibrary::getPackageAttention(char* buffer, int* length) {
  NyraManager* manager = m_manager.load();
  if (!manager) return kNyraBusy;
  return copyToHost(manager->attention(), buffer, length);
}

int NyraLibrary::resetLocalVerifies() {
  NyraManager* manager = m_manager.load();
  if (!manager) return kNyraBusy;
  std::lock_guard guard(manager->lock());
  const std::shared_ptr<NyraMap> map = manager->map();
  if (!map) return kNyraMapNotFound;
  // A run that is going on works with these marks; taking them away under
  // it would fail it. What transfers knew of the files needs no forgetting
  // here: every run starts without it.
  if (manager->run().m_runMode != NyraRun::kIdle)
    manager->run().resetVerifiesAtNextRun();
  else
    map->resetVerifies();
  return kNyraOk;
}

int NyraLibrary::setLocalRootPath(const char* path) {
  NyraManager* manager = m_manager.load();
  if (!manager) return kNyraBusy;
  manager->setLocalRootPath(path);
  return kNyraOk;
}

int NyraLibrary::setPackageName(const char* name) {
  NyraManager* manager = m_manager.load();
  if (!manager) return kNyraBusy;
  if (!name) return invalidArgument();
  manager->setPackageName(name);
  return kNyraOk;
}

int NyraLibrary::setPackageVersion(const char* version) {
  NyraManager* manager = m_manager.load();
  if (!manager) return kNyraBusy;
  if (!version) return invalidArgument();
  manager->setPackageVersion(version);
  return kNyraOk;
}

int NyraLibrary::setProgressMonitorCallback(NyraProgressCallback function, int user) {
  NyraManager* manager = m_manager.load();
  if (!manager) return kNyraBusy;
  if (function) {
    m_monitor.setHost(function, user);
    manager->setMonitor(&m_monitor);
  } else {
    manager->setMonitor(nullptr);
    m_monitor.setHost(nullptr, 0);
  }
  return kNyraOk;
}

int NyraLibrary::setRestartCommandLine(const char* commandLine) {
  NyraManager* manager = m_manager.load();
  if (!manager) return kNyraBusy;
  manager->setRestartCommandLine(commandLine);
  return kNyraOk;
}

int NyraLibrary::setServerPriority(const char* server) {
  NyraManager* manager = m_manager.load();
  if (!manager) return kNyraBusy;
  if (!server) return invalidArgument();
  manager->addServerPriority(server);
  return kNyraOk;
}

int NyraLibrary::setSourceUri(const char* uri) {
  NyraManager* manager = m_manager.load();
  if (!manager) return kNyraBusy;
  if (!uri) return invalidArgument();
  // An address that does not parse is stored all the same; the run that
  // needs it refuses it.
  manager->setSourceAddress(uri);
  return kNyraOk;
}

int NyraLibrary::updatePackage(int checkOnly, bool synchronous) {
  NyraManager* manager = m_manager.load();
  if (!manager) return kNyraBusy;
  return manager->updatePackage(checkOnly != 0, synchronous);
}
