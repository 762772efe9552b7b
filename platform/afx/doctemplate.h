#pragma once
// Document templates: which document, frame and view classes make up a document
// window, and the single-document flow of new and open.

#include "platform/afx/cmdtarget.h"

#include <string>

class CDocument;
class CFrameWnd;
class CView;

struct CCreateContext {
  const CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  class CDocTemplate* m_pNewDocTemplate = nullptr;
  CView* m_pLastView = nullptr;
  CFrameWnd* m_pCurrentFrame = nullptr;
};

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)
 public:
  // Parts of the template string, in its order.
  enum DocStringIndex {
    windowTitle,
    docName,
    fileNewName,
    filterName,
    filterExt,
    regFileTypeId,
    regFileTypeName
  };

  CDocTemplate(UINT nIDResource, const CRuntimeClass* pDocClass, const CRuntimeClass* pFrameClass,
               const CRuntimeClass* pViewClass);

  UINT GetResourceID() const { return m_nIDResource; }
  BOOL GetDocString(std::string& rString, DocStringIndex index) const;

  CDocument* CreateNewDocument();
  CFrameWnd* CreateNewFrame(CDocument* pDoc);
  void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible = TRUE);
  virtual CDocument* OpenDocumentFile(const char* lpszPathName, BOOL bMakeVisible = TRUE) = 0;
  virtual void SetDefaultTitle(CDocument* pDocument);
  virtual void RemoveDocument(CDocument* pDoc);
  virtual CDocument* GetOnlyDocument() const = 0;

 protected:
  UINT m_nIDResource;
  const CRuntimeClass* m_pDocClass;
  const CRuntimeClass* m_pFrameClass;
  const CRuntimeClass* m_pViewClass;
};

class CSingleDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CSingleDocTemplate)
 public:
  using CDocTemplate::CDocTemplate;
  ~CSingleDocTemplate() override;

  // One document, reused: the save prompt runs first, then the new or opened
  // contents go into the same document and frame.
  CDocument* OpenDocumentFile(const char* lpszPathName, BOOL bMakeVisible = TRUE) override;
  void RemoveDocument(CDocument* pDoc) override;
  CDocument* GetOnlyDocument() const override { return m_pOnlyDoc; }

 private:
  CDocument* m_pOnlyDoc = nullptr;
};
