/*
 * Gives views their default behaviour. An update repaints the view. Commands the view leaves
 * unhandled go to its document. Creation registers the view with the document named in the create
 * context. Destruction unhooks the view from its frame and document, and afterwards the object
 * deletes itself.
 */
#include "platform/afx/view.h"

#include "platform/afx/dc.h"
#include "platform/afx/doctemplate.h"
#include "platform/afx/document.h"
#include "platform/afx/frame.h"

#include <QWidget>

IMPLEMENT_DYNAMIC(CView, CWnd)

void CView::OnInitialUpdate() {
  // The first update is a full one, with no sender and no hint.
  OnUpdate(nullptr, 0, nullptr);
}

void CView::OnUpdate(CView*, LPARAM, CObject*) {
  Invalidate();
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, CCmdUI* pUpdate) {
  if (CWnd::OnCmdMsg(nID, nCode, pUpdate)) return TRUE;
  // Gives FALSE when the view has no document.
  return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pUpdate);
}

int CView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  // A view takes the keyboard when clicked or tabbed to, as a window does.
  GetClientWidget()->setFocusPolicy(Qt::StrongFocus);
  auto* context = static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams);
  // Without a create context or a current document, the view stays without a document.
  if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
  return 0;
}

void CView::OnDestroy() {
  // The frame's active view is cleared first so that it never points at a destroyed view.
  if (CFrameWnd* frame = GetParentFrame(); frame && frame->GetActiveView() == this)
    frame->SetActiveView(nullptr);
  if (m_pDocument) m_pDocument->RemoveView(this);
}

// Views belong to their window: they go when it goes.
void CView::PostNcDestroy() {
  delete this;
}

void CView::OnPaint() {
  CPaintDC dc(this);
  // The background is erased before every draw, so OnDraw paints over the face colour that
  // OnEraseBkgnd fills.
  OnEraseBkgnd(&dc);
  OnDraw(&dc);
}

int CView::OnMouseActivate(CWnd*, UINT, UINT) {
  // A click anywhere in the view makes it the frame's active view.
  if (CFrameWnd* frame = GetParentFrame()) frame->SetActiveView(this);
  return MA_ACTIVATE;
}
