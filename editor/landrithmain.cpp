/*
 * Runs the application inside a guard: AfxWinMain starts the support library, puts argc and argv
 * into a MainRun and gives RunApplication to os::runGuarded, whose filter writes a crash report
 * tagged "Main Thread". RunApplication runs the framework's start-up and stores the exit code in
 * that MainRun, which AfxWinMain returns.
 */
#include "editor/landrithmain.h"

#include "platform/afx/winapp.h"
#include "platform/afx/wnd.h"
#include "support/crashreport.h"
#include "support/libraryinit.h"

namespace {

struct MainRun {
  int argc;
  char** argv;
  int result;
};

void RunApplication(void* arg) {
  auto* run = static_cast<MainRun*>(arg);
  CWinApp* app = AfxGetApp();
  // -1 stays the result when the framework or InitApplication fails.
  run->result = -1;
  if (!app || !AfxWinInit(run->argc, run->argv) || !app->InitApplication()) {
    AfxWinTerm();
    return;
  }
  if (!app->InitInstance()) {
    // A failed InitInstance may already have made the main window, so it is destroyed before
    // ExitInstance gives the exit code.
    if (app->m_pMainWnd) app->m_pMainWnd->DestroyWindow();
    run->result = app->ExitInstance();
  } else {
    run->result = app->Run();
  }
  AfxWinTerm();
}

}  // namespace

// The report is written and the fault goes on to the library's filter: the
// guard never handles it.
int MainThreadExceptionFilter(os::ExceptionPointers* pointers, void*) {
  return Vendrak_ReportException(pointers, "Main Thread");
}

int AfxWinMain(int argc, char** argv) {
  Vendrak_SetProductInfo(nullptr, nullptr, nullptr);
  Vendrak_InitLibrary(INIT_NO_FPU_SETUP | INIT_NO_UI_THREAD);
  MainRun run{argc, argv, -1};
  os::runGuarded(&RunApplication, &run, &MainThreadExceptionFilter, nullptr);
  return run.result;
}
