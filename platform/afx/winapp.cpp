/*
 * Keeps the single application object and the single QApplication in file-level globals, which
 * AfxGetApp, AfxGetMainWnd and the message helpers read. The order the code relies on is:
 * construct the CWinApp, call AfxWinInit to create Qt and store the arguments, run InitApplication
 * and InitInstance, run the event loop with periodic idle updates in Run, then call AfxWinTerm.
 * Profile values go to registry paths built from the company and application names. Document
 * commands use the first document template. Recent-file commands cover an id range and work only
 * once LoadStdProfileSettings has made the list.
 */
#include "platform/afx/winapp.h"

#include "platform/afx/doctemplate.h"
#include "platform/afx/document.h"
#include "platform/afx/filedialog.h"
#include "platform/afx/frame.h"
#include "platform/afx/recentfilelist.h"
#include "platform/afx/resources.h"
#include "platform/os/files.h"
#include "platform/os/messagebox.h"
#include "platform/os/qt/qtmessagebox.h"
#include "platform/os/qt/qttext.h"
#include "platform/os/registry.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace {

CWinApp* g_pApp = nullptr;
QApplication* g_pQtApp = nullptr;
// Set by AfxPostQuitMessage and returned by ExitInstance.
int g_nExitCode = 0;

// How often the bars are refreshed from their update handlers while idle.
constexpr int kIdleUpdateMs = 200;

}  // namespace

void CCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL) {
  // Only the first parameter that is not a flag counts. Flags and any later names are ignored, and
  // that first name turns the command into FileOpen.
  if (bFlag || !m_strFileName.empty()) return;
  m_strFileName = pszParam;
  m_nShellCommand = FileOpen;
}

CWinApp::CWinApp(const char* lpszAppName) {
  if (lpszAppName) m_pszAppName = lpszAppName;
  // A newer application object replaces any earlier one as g_pApp.
  g_pApp = this;
  MapCommand(ID_APP_EXIT, [this] { OnAppExit(); });
  MapCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, [this](UINT id) { OnOpenRecentFile(id); });
  // A single update handler is mapped, on the first recent-file id. Without a recent-file list the
  // entry is disabled.
  MapUpdate(ID_FILE_MRU_FILE1, [this](CCmdUI* ui) {
    if (m_pRecentFileList)
      m_pRecentFileList->UpdateMenu(ui);
    else
      ui->Enable(FALSE);
  });
}

CWinApp::~CWinApp() {
  // The templates go before g_pApp is cleared, so AfxGetApp still returns this object while they
  // are destroyed.
  m_templates.clear();
  if (g_pApp == this) g_pApp = nullptr;
}

CWinApp* AfxGetApp() {
  return g_pApp;
}
CWnd* AfxGetMainWnd() {
  return g_pApp ? g_pApp->m_pMainWnd : nullptr;
}

int AfxWinInit(int& argc, char** argv) {
  // Qt is created once. A later call only stores the arguments again.
  if (!g_pQtApp) {
    // QApplication exits the process when no display can be opened; say why first.
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
      std::fprintf(stderr, "No display: set DISPLAY or start the program under xvfb-run.\n");
      return FALSE;
    }
    // argc is passed by reference because QApplication removes the arguments it uses itself, and
    // the stored list is built after that.
    g_pQtApp = new QApplication(argc, argv);
    os::qt::installMessageBoxes();
  }
  // argv[0], the program name, is skipped, so argc 3 stores two arguments and argc 0 stores none.
  if (g_pApp) g_pApp->m_arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  return TRUE;
}

BOOL CWinApp::InitApplication() {
  if (m_pszAppName.empty()) m_pszAppName = afx::LoadString(AFX_IDS_APP_TITLE);
  // Also safe before AfxWinInit: the Qt application name is set only when Qt exists.
  if (QCoreApplication::instance())
    QCoreApplication::setApplicationName(os::qt::toQt(m_pszAppName));
  return TRUE;
}

void AfxWinTerm() {
  if (!g_pQtApp) return;
  // Windows destroyed during the run are deleted from the event loop; the ones
  // still queued go now, while Qt is still there.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The message-box backend is removed before Qt is deleted, so no box can be shown through a
  // deleted Qt.
  os::setMessageBoxBackend(nullptr);
  delete g_pQtApp;
  g_pQtApp = nullptr;
}

int AfxMessageBox(const char* lpszText, UINT nType) {
  const std::string caption = g_pApp ? g_pApp->m_pszAppName : std::string();
  return os::messageBox(lpszText ? lpszText : "", caption, nType);
}

void AfxPostQuitMessage(int nExitCode) {
  g_nExitCode = nExitCode;
  // exit only makes a running exec return. With no loop running it does nothing, but the stored
  // code is still what ExitInstance returns.
  QCoreApplication::exit(nExitCode);
}

int CWinApp::Run() {
  QTimer idle;
  // OnIdle runs every 200 ms from the timer, and once before the loop so the bars are right when
  // the window first shows.
  QObject::connect(&idle, &QTimer::timeout, [this] { OnIdle(0); });
  idle.start(kIdleUpdateMs);
  OnIdle(0);
  // The main window may be gone already (a failed start that still reached here).
  if (m_pMainWnd) QApplication::exec();
  return ExitInstance();
}

int CWinApp::ExitInstance() {
  if (m_pRecentFileList) m_pRecentFileList->WriteList();
  return g_nExitCode;
}

BOOL CWinApp::OnIdle(long) {
  // Only a frame has bars to update. Any other main window is left alone.
  if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) frame->UpdateControlBars();
  return FALSE;
}

void CWinApp::SetRegistryKey(const char* lpszCompany) {
  m_pszRegistryKey = lpszCompany ? lpszCompany : "";
}

std::string CWinApp::ProfileKeyPath(const char* section) const {
  // Example: key K, application A and section S give Software\K\A\S.
  return "Software\\" + m_pszRegistryKey + "\\" + m_pszAppName + "\\" + section;
}

UINT CWinApp::GetProfileInt(const char* section, const char* entry, int nDefault) const {
  // Without SetRegistryKey nothing is read or written: reads give the default and writes fail.
  if (m_pszRegistryKey.empty()) return static_cast<UINT>(nDefault);
  auto key = os::RegistryKey::open(ProfileKeyPath(section));
  auto value = key ? key->dword(entry) : std::nullopt;
  // A negative default wraps through the cast, so -1 comes back as 0xFFFFFFFF.
  return value ? *value : static_cast<UINT>(nDefault);
}

BOOL CWinApp::WriteProfileInt(const char* section, const char* entry, int nValue) {
  if (m_pszRegistryKey.empty()) return FALSE;
  // Writes create the key when it is missing. Reads only open it.
  auto key = os::RegistryKey::create(ProfileKeyPath(section));
  return key && key->setDWord(entry, static_cast<uint32_t>(nValue));
}

std::string CWinApp::GetProfileString(const char* section, const char* entry,
                                      const char* lpszDefault) const {
  const std::string fallback = lpszDefault ? lpszDefault : "";
  if (m_pszRegistryKey.empty()) return fallback;
  auto key = os::RegistryKey::open(ProfileKeyPath(section));
  auto value = key ? key->string(entry) : std::nullopt;
  return value ? *value : fallback;
}

BOOL CWinApp::WriteProfileString(const char* section, const char* entry, const char* value) {
  if (m_pszRegistryKey.empty()) return FALSE;
  auto key = os::RegistryKey::create(ProfileKeyPath(section));
  if (!key) return FALSE;
  // A null value deletes the entry instead of writing one.
  if (!value) return key->deleteValue(entry);
  return key->setString(entry, value);
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
  // With 0 there is no recent-file list, so the recent-file commands do nothing and their menu
  // entry is disabled.
  if (nMaxMRU == 0) return;
  m_pRecentFileList =
      std::make_unique<CRecentFileList>(0, "Recent File List", "File%d", static_cast<int>(nMaxMRU));
  m_pRecentFileList->ReadList();
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate) {
  // The application takes ownership, and each template is deleted with it.
  m_templates.emplace_back(pTemplate);
}

CDocTemplate* CWinApp::GetDocTemplate() const {
  // Only the first template is ever used by the commands here.
  return m_templates.empty() ? nullptr : m_templates.front().get();
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
  for (std::size_t i = 0; i < m_arguments.size(); ++i) {
    const std::string& arg = m_arguments[i];
    const bool flag = !arg.empty() && arg[0] == '-';
    // Example: arguments -x and a.txt give ParseParam("x", flag, not last) and then
    // ParseParam("a.txt", not a flag, last). An empty argument is never a flag.
    rCmdInfo.ParseParam(flag ? arg.c_str() + 1 : arg.c_str(), flag, i + 1 == m_arguments.size());
  }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo) {
  switch (rCmdInfo.m_nShellCommand) {
    // Succeeds only if a main window exists afterwards.
    case CCommandLineInfo::FileNew: OnFileNew(); return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
      return OpenDocumentFile(rCmdInfo.m_strFileName.c_str()) != nullptr;
    // FileNothing, and any other value, succeeds without doing anything.
    default: return TRUE;
  }
}

CDocument* CWinApp::OpenDocumentFile(const char* lpszFileName) {
  CDocTemplate* docTemplate = GetDocTemplate();
  return docTemplate ? docTemplate->OpenDocumentFile(lpszFileName) : nullptr;
}

void CWinApp::AddToRecentFileList(const char* lpszPathName) {
  if (m_pRecentFileList && lpszPathName) m_pRecentFileList->Add(lpszPathName);
}

void CWinApp::OnFileNew() {
  if (CDocTemplate* docTemplate = GetDocTemplate()) docTemplate->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen() {
  std::string filter;
  if (CDocTemplate* docTemplate = GetDocTemplate()) {
    std::string name;
    std::string ext;
    docTemplate->GetDocString(name, CDocTemplate::filterName);
    docTemplate->GetDocString(ext, CDocTemplate::filterExt);
    // With filter name N and extension E this gives N|*E|. The All Files pair is always appended
    // after it.
    if (!name.empty()) filter = name + "|*" + ext + "|";
  }
  filter += "All Files (*.*)|*.*||";
  CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter.c_str());
  if (dialog.DoModal() == IDOK) OpenDocumentFile(dialog.GetPathName().c_str());
}

void CWinApp::OnAppExit() {
  if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) {
    // Closing the widget goes through the Close event, so the frame's OnClose can still keep it
    // open.
    frame->GetWidget()->close();
  }
}

void CWinApp::OnOpenRecentFile(UINT nID) {
  if (!m_pRecentFileList) return;
  // The first recent-file id is index 0. An id below it gives a negative index, which the check
  // below rejects.
  const int index = static_cast<int>(nID - ID_FILE_MRU_FILE1);
  if (index < 0 || index >= m_pRecentFileList->GetSize() || (*m_pRecentFileList)[index].empty())
    return;
  // The path is copied because opening a file may change the list.
  const std::string path = (*m_pRecentFileList)[index];
  if (OpenDocumentFile(path.c_str())) return;
  // Only a file that is gone or cannot be read leaves the list: an open the user
  // cancelled, or one the document refused, keeps the entry for another try. The
  // entry is looked up again, since a save on the way may have added one before it.
  os::File file;
  if (!file.open(path, os::OpenMode::ReadRegular))
    m_pRecentFileList->Remove(m_pRecentFileList->Find(path));
}

BOOL CWinApp::SaveAllModified() {
  for (const auto& docTemplate : m_templates) {
    // Stops at the first document the user declines to close. Documents before it may already have
    // been saved.
    CDocument* doc = docTemplate->GetOnlyDocument();
    if (doc && !doc->SaveModified()) return FALSE;
  }
  return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL) {
  for (const auto& docTemplate : m_templates) {
    // Every template's document is closed first, then the main window itself is destroyed.
    if (CDocument* doc = docTemplate->GetOnlyDocument()) doc->OnCloseDocument();
  }
  // A frame without a document goes too.
  if (m_pMainWnd) m_pMainWnd->DestroyWindow();
}
