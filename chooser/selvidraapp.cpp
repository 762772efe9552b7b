#include "chooser/selvidraapp.h"

#include "chooser/rendererchoice.h"
#include "chooser/selvidradlg.h"
#include "chooser/selvidraresources.h"
#include "platform/os/messagebox.h"
#include "platform/os/sync.h"
#include "renderer/zephmanager.h"
#include "support/libraryinit.h"
#include "support/qt/uicontext.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Held until the process ends: while it is held, another start ends at once.
std::unique_ptr<os::SingleInstanceLock>& instanceLock() {
  static std::unique_ptr<os::SingleInstanceLock> lock;
  return lock;
}

bool acquireInstanceLock() {
  std::unique_ptr<os::SingleInstanceLock>& lock = instanceLock();
  if (!lock) lock = std::make_unique<os::SingleInstanceLock>(kGameKey);
  if (lock->acquired()) return true;
  lock.reset();
  return false;
}

// The support library keeps the pointer for the life of the process.
const char* mailRecipients() {
  static const std::string recipients = [] {
    const char* setting = std::getenv(kMailRecipientsSetting);
    return std::string(setting ? setting : "");
  }();
  return recipients.empty() ? nullptr : recipients.c_str();
}

}  // namespace

CSelvidraApp::CSelvidraApp() : CWinApp("Selvidra") {}

BOOL CSelvidraApp::InitInstance() {
  if (!acquireInstanceLock()) return FALSE;

  Vendrak_SetProductInfo(nullptr, nullptr, nullptr);
  // The library's status windows and assert dialogs are Qt windows here.
  Vendrak_UseQtUserInterface();
  Vendrak_InitLibrary(0);
  Vendrak_SetProductInfo(nullptr, kSelvidraProductName, mailRecipients());

  if (!ZephCheckVersion(2, 3, "0.93")) {
    os::messageBox("Incorrect version of zeph.dll being used!", "Error", os::kButtonsOk);
    return FALSE;
  }

  RegisterSelvidraResources();
  CSelvidraDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;
}
