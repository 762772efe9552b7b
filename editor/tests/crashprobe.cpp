// A program with Landrith's entry whose start-up faults, for the test that the
// main-thread guard writes its crash report.

#include "editor/landrithmain.h"
#include "platform/afx/winapp.h"

namespace {

class FaultingApp : public CWinApp {
public:
  FaultingApp() : CWinApp("Landrith") {}
  BOOL InitInstance() override {
    volatile int* nowhere = nullptr;
    return *nowhere;
  }
};

FaultingApp theFaultingApp;

}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
