#include "editor/landrithapp.h"

#include "editor/landrithdoc.h"
#include "editor/landrithview.h"
#include "editor/mainframe.h"
#include "editor/resource.h"
#include "platform/afx/doctemplate.h"
#include "platform/afx/frame.h"

#include <filesystem>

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
  // Start-up makes the program's own folder current before it reads the package, and
  // the document keeps the path for saving: a path given relative to the folder the
  // user started in must stay pointing there.
  if (!cmdInfo.m_strFileName.empty())
    cmdInfo.m_strFileName = std::filesystem::absolute(cmdInfo.m_strFileName).string();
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
