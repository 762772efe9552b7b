#pragma once
// Start-up of the support library and the product information its reports name.

#include <cstdint>

#include "platform/os/faults.h"

// Start-up flags: a set bit leaves that part out. Bit 1 has no meaning.
constexpr uint32_t INIT_NO_EXCEPTION_FILTER = 2;
constexpr uint32_t INIT_NO_FPU_SETUP = 4;
constexpr uint32_t INIT_NO_UI_THREAD = 8;

// Runs "-debughelper"/"-debughelperold" (which end the program), installs the
// unhandled-exception filter, applies the floating-point mode and starts the
// library's user-interface context where one is registered. Only the first call
// does anything. Meant for the main thread before any other library use.
void Vendrak_InitLibrary(uint32_t flags);
void Vendrak_InitLibraryDefault();

// Non-null texts replace the product name (shown in assert reports) and the mail
// recipients (addresses separated by ';'); nulls keep the old values. The texts
// must stay valid for the life of the process; the first argument is not used.
void Vendrak_SetProductInfo(const void* reserved, const char* productName,
                            const char* mailRecipients);
const char* Vendrak_GetProductName();     // null until set
const char* Vendrak_GetMailRecipients();  // null until set

// The process-wide filter start-up installs: a crash report tagged
// "Global Exception Handler"; returns the report's result.
int Vendrak_UnhandledExceptionFilter(os::ExceptionPointers* pointers);

struct VendrakAssertRequest;

// The library's user-interface context: where its status windows live and
// threaded assert dialogs run. It lives with the GUI toolkit (widgets exist only
// on the GUI thread), so a program that has one registers its starter before
// start-up (support/qt does); the starter returns the context, or null when it
// could not start. Without a starter, start-up goes on without the context.
class VendrakUiContext {
 public:
  virtual ~VendrakUiContext() = default;
  // Thread message 5120: queues the request for the context's thread, which runs
  // its dialog (Vendrak_AssertThreadProc). False when it could not be queued.
  virtual bool PostAssertRequest(VendrakAssertRequest* request) = 0;
  // Whether the calling thread is the context's own.
  virtual bool IsContextThread() const = 0;
};

using VendrakUiContextStarter = VendrakUiContext* (*)();
void Vendrak_SetUiContextStarter(VendrakUiContextStarter starter);
// Whether the user-interface context was started, and the context (or null).
bool Vendrak_HasUiContext();
VendrakUiContext* Vendrak_GetUiContext();
