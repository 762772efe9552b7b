#include "editor/landrithapp.h"

#include "editor/landrithdoc.h"
#include "editor/landrithview.h"
#include "editor/mainframe.h"
#include "editor/resource.h"
#include "platform/afx/doctemplate.h"
#include "platform/afx/frame.h"

// No window system exists yet when the static object is built, so construction
// only maps the commands.
CLandrithApp::CLandrithApp() {
  MapCommand(ID_APP_ABOUT, [this] { OnAppAbout(); });
  MapCommand(ID_FILE_NEW, [this] { OnFileNew(); });
  MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
}

CLandrithApp::~CLandrithApp() = default;

BOOL CLandrithApp::InitApplication() {
  RegisterLandrithResources();
  return CWinApp::InitApplication();
}

BOOL CLandrithApp::InitInstance() {
  SetRegistryKey("Vendrak Entertainment");
  LoadStdProfileSettings(4);
  AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CLandrithDoc),
                                        RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CLandrithView)));
  CCommandLineInfo cmdInfo;
  ParseCommandLine(cmdInfo);
  if (!ProcessShellCommand(cmdInfo)) return FALSE;
  // Shown as it is: a frame maximised at its first show stays maximised.
  m_pMainWnd->ShowWindow(SW_SHOW);
  m_pMainWnd->UpdateWindow();
  m_pMainWnd->DragAcceptFiles();
  return TRUE;
}

void CLandrithApp::OnAppAbout() {
  CAboutDlg aboutDlg;
  aboutDlg.DoModal();
}

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
