#include "platform/afx/document.h"

#include "platform/afx/doctemplate.h"
#include "platform/afx/filedialog.h"
#include "platform/afx/frame.h"
#include "platform/afx/view.h"
#include "platform/afx/winapp.h"
#include "platform/os/files.h"
#include "platform/os/messagebox.h"
#include "platform/os/paths.h"

#include <algorithm>
#include <cerrno>

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

CDocument::CDocument() {
  MapCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
  MapCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
}

CDocument::~CDocument() {
  for (CView* view : m_views) view->m_pDocument = nullptr;
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetPathName(const char* lpszPathName, BOOL bAddToMRU) {
  // A path in another case than the disk's finds its file all the same, as every name
  // is found without regard to case; the document, its title and the recent-file list
  // name the file as the disk spells it.
  const std::string given = lpszPathName ? lpszPathName : "";
  m_strPathName = os::nativePath(given).value_or(given);
  // The title is the file name, whichever separator the path uses.
  const std::size_t slash = m_strPathName.find_last_of("\\/");
  SetTitle(slash == std::string::npos ? m_strPathName.c_str() : m_strPathName.c_str() + slash + 1);
  if (bAddToMRU && !m_strPathName.empty() && AfxGetApp())
    AfxGetApp()->AddToRecentFileList(m_strPathName.c_str());
}

void CDocument::SetTitle(const char* lpszTitle) {
  m_strTitle = lpszTitle ? lpszTitle : "";
  for (CView* view : m_views) {
    if (CFrameWnd* frame = view->GetParentFrame()) frame->OnUpdateFrameTitle(TRUE);
  }
}

void CDocument::AddView(CView* pView) {
  if (std::find(m_views.begin(), m_views.end(), pView) != m_views.end()) return;
  m_views.push_back(pView);
  pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView) {
  std::erase(m_views, pView);
  pView->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
  for (CView* view : std::vector<CView*>(m_views)) {
    if (view != pSender) view->OnUpdate(pSender, lHint, pHint);
  }
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  m_strPathName.clear();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnOpenDocument(const char* lpszPathName) {
  const std::string path = lpszPathName ? lpszPathName : "";
  // Found as every name is, without regard to case. A document is a file: a folder,
  // a pipe or a device of that name is refused, and said to be in the way, never
  // waited on.
  os::File file;
  if (!file.open(path, os::OpenMode::ReadRegular)) {
    const bool inTheWay = errno == EISDIR || errno == ENXIO;
    const std::string text =
        "Cannot open the file " + path + (inTheWay ? ": " + os::errorReason(errno) : "") + ".";
    AfxMessageBox(text.c_str(), os::kButtonsOk | os::kIconExclamation);
    return FALSE;
  }
  DeleteContents();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(const char*) {
  return FALSE;
}

void CDocument::OnCloseDocument() {
  // Destroying a frame destroys all its views, which leave the list themselves;
  // so look at the list afresh after each frame.
  while (!m_views.empty()) {
    CView* view = m_views.front();
    CFrameWnd* frame = view->IsWindow() ? view->GetParentFrame() : nullptr;
    if (frame) {
      frame->DestroyWindow();
    } else {
      RemoveView(view);
    }
  }
  DeleteContents();
  delete this;
}

BOOL CDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  const std::string text = "Save changes to " + m_strTitle + "?";
  switch (AfxMessageBox(text.c_str(), os::kButtonsYesNoCancel | os::kIconExclamation)) {
    case IDCANCEL: return FALSE;
    case IDYES: return DoFileSave();
    default: return TRUE;
  }
}

BOOL CDocument::CanCloseFrame(CFrameWnd*) {
  return SaveModified();
}

BOOL CDocument::DoFileSave() {
  return DoSave(m_strPathName.empty() ? nullptr : m_strPathName.c_str());
}

BOOL CDocument::DoSave(const char* lpszPathName, BOOL bReplace) {
  std::string path = lpszPathName ? lpszPathName : "";
  if (path.empty()) {
    std::string ext;
    std::string filter;
    if (m_pDocTemplate) {
      m_pDocTemplate->GetDocString(ext, CDocTemplate::filterExt);
      std::string name;
      m_pDocTemplate->GetDocString(name, CDocTemplate::filterName);
      if (!name.empty()) filter = name + "|*" + ext + "||";
    }
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    CFileDialog dialog(FALSE, ext.c_str(), m_strTitle.c_str(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str());
    if (dialog.DoModal() != IDOK) return FALSE;
    path = dialog.GetPathName();
  }
  if (!OnSaveDocument(path.c_str())) return FALSE;
  if (bReplace) SetPathName(path.c_str());
  return TRUE;
}
