/*
 * Shows the given width and height in two edits. OK keeps the dialog open unless ReadMapSizeFields
 * accepts both; only then does it mark the document modified and close with IDOK.
 */
#include "editor/resizedlg.h"

#include "editor/mapsizefields.h"
#include "editor/resource.h"
#include "platform/afx/document.h"

#include <string>

CResizeDlg::CResizeDlg(int32_t nWidth, int32_t nHeight, CDocument* pDocument)
    : CDialog(IDD_RESIZE), m_width(nWidth), m_height(nHeight), m_document(pDocument) {}

BOOL CResizeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_WIDTH, std::to_string(m_width).c_str());
  SetDlgItemText(IDC_HEIGHT, std::to_string(m_height).c_str());
  return TRUE;
}

void CResizeDlg::OnOK() {
  if (!ReadMapSizeFields(*this, m_width, m_height)) return;
  if (m_document) m_document->SetModifiedFlag();
  EndDialog(IDOK);
}
