#pragma once
// CWinApp: the application object. It is safe as a static: construction only
// records itself; the Qt application is made by AfxWinInit when the program runs.

#include "platform/afx/cmdtarget.h"

#include <memory>
#include <string>
#include <vector>

class CWnd;
class CDocument;
class CDocTemplate;
class CRecentFileList;

class CCommandLineInfo {
 public:
  enum { FileNew, FileOpen, FileNothing = 4 } m_nShellCommand = FileNew;
  std::string m_strFileName;

  virtual ~CCommandLineInfo() = default;
  // bFlag: the parameter began with '-' (which is stripped). Only '-' marks a
  // flag here: '/' begins every absolute path on this system.
  virtual void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast);
};

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  explicit CWinApp(const char* lpszAppName = nullptr);
  ~CWinApp() override;

  std::string m_pszAppName;
  std::string m_pszRegistryKey;
  CWnd* m_pMainWnd = nullptr;
  int m_nCmdShow = 1;

  // Takes the application's name from the string table when it has none yet.
  virtual BOOL InitApplication();
  virtual BOOL InitInstance() { return TRUE; }
  // Runs the message loop until the main window is gone; returns ExitInstance's result.
  virtual int Run();
  // Stores the recent-file list; returns the exit code.
  virtual int ExitInstance();
  // Idle processing: refreshes the main frame's bars. FALSE: no more idle work.
  virtual BOOL OnIdle(long lCount);

  // Profile: HKEY_CURRENT_USER\Software\<company>\<application>\<section>.
  void SetRegistryKey(const char* lpszCompany);
  void LoadStdProfileSettings(UINT nMaxMRU = 4);
  UINT GetProfileInt(const char* section, const char* entry, int nDefault) const;
  BOOL WriteProfileInt(const char* section, const char* entry, int nValue);
  std::string GetProfileString(const char* section, const char* entry,
                               const char* lpszDefault = "") const;
  BOOL WriteProfileString(const char* section, const char* entry, const char* value);

  void AddDocTemplate(CDocTemplate* pTemplate);
  CDocTemplate* GetDocTemplate() const;
  void ParseCommandLine(CCommandLineInfo& rCmdInfo);
  BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);
  virtual CDocument* OpenDocumentFile(const char* lpszFileName);
  virtual void AddToRecentFileList(const char* lpszPathName);
  CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }

  // Runs every document's save prompt; FALSE when the user cancelled.
  BOOL SaveAllModified();
  void CloseAllDocuments(BOOL bEndSession);

  // The command line the program was started with, without the program name.
  const std::vector<std::string>& Arguments() const { return m_arguments; }

 protected:
  void OnFileNew();
  void OnFileOpen();
  void OnAppExit();
  void OnOpenRecentFile(UINT nID);

 private:
  std::string ProfileKeyPath(const char* section) const;

  std::vector<std::unique_ptr<CDocTemplate>> m_templates;
  std::unique_ptr<CRecentFileList> m_pRecentFileList;
  std::vector<std::string> m_arguments;

  friend int AfxWinInit(int& argc, char** argv);
};

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// Creates the Qt application and installs the Qt message boxes; FALSE when no
// window system can be reached.
int AfxWinInit(int& argc, char** argv);
void AfxWinTerm();
// A message box captioned with the application's name.
int AfxMessageBox(const char* lpszText, UINT nType = 0);
// Ends the message loop with this exit code once control returns to it.
void AfxPostQuitMessage(int nExitCode);
