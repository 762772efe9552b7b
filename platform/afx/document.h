#pragma once
// CDocument: the document of a single-document program with its path, title,
// modified flag and save prompt. Views register with it; it routes commands it
// does not map nowhere further (the frame goes on to the application).

#include "platform/afx/cmdtarget.h"

#include <string>
#include <vector>

class CView;
class CFrameWnd;
class CDocTemplate;

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)
 public:
  CDocument();
  ~CDocument() override;

  const std::string& GetPathName() const { return m_strPathName; }
  // Keeps the path as the kernel is handed it (os::nativePath), each name that exists
  // spelled as on the disk. Also sets the title to the file name and, when asked, adds
  // the path to the application's recent-file list.
  virtual void SetPathName(const char* lpszPathName, BOOL bAddToMRU = TRUE);
  const std::string& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(const char* lpszTitle);
  BOOL IsModified() const { return m_bModified; }
  void SetModifiedFlag(BOOL bModified = TRUE) { m_bModified = bModified != FALSE; }

  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }
  const std::vector<CView*>& GetViews() const { return m_views; }
  void AddView(CView* pView);
  void RemoveView(CView* pView);
  void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);

  virtual BOOL OnNewDocument();
  // The base checks that the file can be read; it reads nothing.
  virtual BOOL OnOpenDocument(const char* lpszPathName);
  // The base has nothing to write and says so: a document type saves by
  // overriding this.
  virtual BOOL OnSaveDocument(const char* lpszPathName);
  virtual void OnCloseDocument();
  virtual void DeleteContents() {}
  // Asks "Save changes to <title>?" when modified. FALSE: the user cancelled.
  virtual BOOL SaveModified();
  virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
  // Saves under the path name, or asks for one when there is none.
  virtual BOOL DoFileSave();
  BOOL DoSave(const char* lpszPathName, BOOL bReplace = TRUE);

 protected:
  void OnFileSave() { DoFileSave(); }
  void OnFileSaveAs() { DoSave(nullptr); }

 private:
  std::string m_strPathName;
  std::string m_strTitle;
  bool m_bModified = false;
  std::vector<CView*> m_views;
  CDocTemplate* m_pDocTemplate = nullptr;

  friend class CDocTemplate;
  friend class CSingleDocTemplate;
};
