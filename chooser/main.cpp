#include "chooser/selvidraapp.h"

CSelvidraApp theApp;

int main(int argc, char** argv) {
  if (!AfxWinInit(argc, argv) || !theApp.InitApplication()) {
    AfxWinTerm();
    return 1;
  }
  // The dialog is the whole program: InitInstance answers FALSE once it closed.
  const int result = theApp.InitInstance() ? theApp.Run() : theApp.ExitInstance();
  AfxWinTerm();
  return result;
}
