/*
 * Starts the support library once and keeps the product details and the user-interface context
 * that reports use. Vendrak_InitLibrary runs the debug-helper switches, captures the facts a fault
 * report needs, and then does each remaining step whose bit in the flags is clear. A UI starter
 * must be registered before that first call, because the starter is read only then. Every stored
 * value is atomic, so other threads always read a whole pointer.
 */
#include "support/libraryinit.h"

#include <atomic>
#include <cstring>
#include <string_view>

#include "support/callstack.h"
#include "support/crashreport.h"
#include "support/debugoutput.h"
#include "support/switches.h"

namespace {

std::atomic<bool> g_started{false};
std::atomic<const char*> g_productName{nullptr};
std::atomic<const char*> g_mailRecipients{nullptr};
std::atomic<VendrakUiContextStarter> g_uiStarter{nullptr};
std::atomic<VendrakUiContext*> g_uiContext{nullptr};

// "-debughelper=n": the number must follow the equals sign directly; 0 without one.
int32_t debugHelperArgument(const char* behindSwitch) {
  // "=12" after the switch gives 12; anything else right after the switch, a space included, gives
  // 0.
  if (behindSwitch[0] != '=') return 0;
  return vendrak::parseSwitchValue(std::string_view(behindSwitch + 1), 0);
}

void runDebugHelperSwitches() {
  if (const char* behind = Vendrak_FindSwitch("-debughelper")) {
    Vendrak_RunDebugHelper(debugHelperArgument(behind), true);
  }
  if (const char* behind = Vendrak_FindSwitch("-debughelperold")) {
    Vendrak_RunDebugHelper(debugHelperArgument(behind), false);
  }
}

}  // namespace

void Vendrak_InitLibrary(uint32_t flags) {
  // The exchange lets only the first caller through; later or concurrent callers return at once,
  // even while the first is still working.
  if (g_started.exchange(true)) return;
  runDebugHelperSwitches();
  // What a fault report must not look up inside the fault handler.
  vendrak::captureSystemFacts();
  vendrak::readSymbolOptions();
  if ((flags & INIT_NO_EXCEPTION_FILTER) == 0) {
    os::setUnhandledExceptionFilter(Vendrak_UnhandledExceptionFilter);
  }
  if ((flags & INIT_NO_FPU_SETUP) == 0) Vendrak_SetFpuMode();
  if ((flags & INIT_NO_UI_THREAD) == 0) {
    // A starter that returns null leaves the context null, so Vendrak_HasUiContext reports false.
    if (VendrakUiContextStarter starter = g_uiStarter.load()) g_uiContext = starter();
  }
}

void Vendrak_InitLibraryDefault() {
  Vendrak_InitLibrary(0);
}

void Vendrak_SetProductInfo(const void*, const char* productName, const char* mailRecipients) {
  if (productName != nullptr) g_productName = productName;
  if (mailRecipients != nullptr) g_mailRecipients = mailRecipients;
}

const char* Vendrak_GetProductName() {
  return g_productName.load();
}
const char* Vendrak_GetMailRecipients() {
  return g_mailRecipients.load();
}

int Vendrak_UnhandledExceptionFilter(os::ExceptionPointers* pointers) {
  return Vendrak_ReportException(pointers, "Global Exception Handler");
}

void Vendrak_SetUiContextStarter(VendrakUiContextStarter starter) {
  g_uiStarter = starter;
}
bool Vendrak_HasUiContext() {
  return g_uiContext.load() != nullptr;
}
VendrakUiContext* Vendrak_GetUiContext() {
  return g_uiContext.load();
}
