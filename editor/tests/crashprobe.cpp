// A program with Landrith's entry whose start-up faults, for the test that the
// main-thread guard writes its crash report.

#include "editor/landrithmain.h"
#include "platform/afx/winapp.h"

namespace {

volatile int* volatile g_nowhere = nullptr;

class FaultingApp : public CWinApp {
 public:
  FaultingApp() : CWinApp("Landrith") {}
  // The sanitizers would stop the read themselves; here the fault is the point.
  __attribute__((no_sanitize("undefined"))) BOOL InitInstance() override { return *g_nowhere; }
};

FaultingApp theFaultingApp;

}  // namespace

int main(int argc, char** argv) {
  return AfxWinMain(argc, argv);
}
