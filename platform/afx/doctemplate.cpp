/*
 * Turns a template's runtime classes into a document and its frame, and reads the parts of the
 * template's resource string. CSingleDocTemplate keeps one document for the whole program. On new
 * or open it runs the save prompt on that document, or creates it and its frame. It then resets or
 * loads the document, and finally gives the frame its initial update.
 */
#include "platform/afx/doctemplate.h"

#include "platform/afx/document.h"
#include "platform/afx/frame.h"
#include "platform/afx/resources.h"
#include "platform/afx/view.h"
#include "platform/afx/winapp.h"
#include "platform/os/messagebox.h"

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

CDocTemplate::CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass,
                           const CRuntimeClass* pFrameClass, const CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource),
      m_pDocClass(pDocClass),
      m_pFrameClass(pFrameClass),
      m_pViewClass(pViewClass) {}

// Parts are separated by '\n', so reaching part `index` skips that many separators. Example: for
// "App\nDoc\n" and docName (1), the first '\n' is at 3, so start is 4 and the result is "Doc". A
// missing or empty part returns FALSE.
BOOL CDocTemplate::GetDocString(std::string& rString, DocStringIndex index) const {
  const std::string all = afx::LoadString(m_nIDResource);
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    start = all.find('\n', start);
    if (start == std::string::npos) {
      rString.clear();
      return FALSE;
    }
    ++start;
  }
  // For the last part, find returns npos, so the length runs past the end and substr takes the
  // rest of the string.
  rString = all.substr(start, all.find('\n', start) - start);
  return !rString.empty();
}

CDocument* CDocTemplate::CreateNewDocument() {
  CObject* object = m_pDocClass ? m_pDocClass->CreateObject() : nullptr;
  auto* doc = dynamic_cast<CDocument*>(object);
  if (!doc) {
    delete object;
    return nullptr;
  }
  // With the template set, the document's destructor calls RemoveDocument on it.
  doc->m_pDocTemplate = this;
  return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc) {
  CObject* object = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
  auto* frame = dynamic_cast<CFrameWnd*>(object);
  if (!frame) {
    delete object;
    return nullptr;
  }
  CCreateContext context;
  context.m_pCurrentDoc = pDoc;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pNewDocTemplate = this;
  context.m_pCurrentFrame = frame;
  // A failed creation destroys the window, and the frame object with it.
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context))
    return nullptr;
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible) {
  pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

void CDocTemplate::SetDefaultTitle(CDocument* pDocument) {
  std::string title;
  if (!GetDocString(title, docName)) title = "Untitled";
  pDocument->SetTitle(title.c_str());
}

void CDocTemplate::RemoveDocument(CDocument*) {}

// The link is cut before deleting, so the document's destructor does not call back into a template
// that is being destroyed.
CSingleDocTemplate::~CSingleDocTemplate() {
  if (m_pOnlyDoc) {
    CDocument* doc = m_pOnlyDoc;
    m_pOnlyDoc = nullptr;
    doc->m_pDocTemplate = nullptr;
    delete doc;
  }
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc) {
  if (m_pOnlyDoc == pDoc) m_pOnlyDoc = nullptr;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(const char* lpszPathName, BOOL bMakeVisible) {
  CDocument* doc = m_pOnlyDoc;
  CFrameWnd* frame = nullptr;
  bool created = false;
  if (doc) {
    if (!doc->SaveModified()) return nullptr;
    if (!doc->GetViews().empty()) frame = doc->GetViews().front()->GetParentFrame();
  } else {
    doc = CreateNewDocument();
    if (!doc) return nullptr;
    // Set before the frame is made, so deleting the document on failure clears it again through
    // RemoveDocument.
    m_pOnlyDoc = doc;
    created = true;
    frame = CreateNewFrame(doc);
    if (!frame) {
      AfxMessageBox("Failed to create empty document.", os::kButtonsOk | os::kIconExclamation);
      delete doc;
      return nullptr;
    }
  }
  CWinApp* app = AfxGetApp();
  // Only a frame made here becomes the main window, and only when the application has none.
  if (created && app && !app->m_pMainWnd) app->m_pMainWnd = frame;

  bool ok;
  if (!lpszPathName) {
    SetDefaultTitle(doc);
    ok = doc->OnNewDocument() != FALSE;
  } else {
    ok = doc->OnOpenDocument(lpszPathName) != FALSE;
    if (ok) doc->SetPathName(lpszPathName);
  }
  if (!ok) {
    // A window made for this attempt goes again; a document that was already
    // open stays as its failed load left it.
    if (created) {
      // Cleared first, so the application never keeps a destroyed frame as its main window.
      if (app && app->m_pMainWnd == frame) app->m_pMainWnd = nullptr;
      frame->DestroyWindow();
      delete doc;
    }
    return nullptr;
  }
  // A reused document with no views has no frame to update.
  if (frame) InitialUpdateFrame(frame, doc, bMakeVisible);
  return doc;
}
