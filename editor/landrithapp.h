#pragma once
// The Landrith application object and its About box.

#include "platform/afx/dialog.h"
#include "platform/afx/winapp.h"

class CLandrithApp : public CWinApp {
 public:
  CLandrithApp();
  ~CLandrithApp() override;

  // Registers the program's resources, which name the application.
  BOOL InitApplication() override;
  BOOL InitInstance() override;
  void OnAppAbout();
};

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
};

// The one application object, in static storage (landrithmain.cpp).
extern CLandrithApp theApp;
