#include "editor/resizedlg.h"

#include "editor/mapsizefields.h"
#include "editor/resource.h"
#include "platform/afx/document.h"

#include <string>

CResizeDlg::CResizeDlg(int32_t nWidth, int32_t nHeight, CDocument* pDocument)
    : CDialog(IDD_RESIZE), m_nWidth(nWidth), m_nHeight(nHeight), m_pDocument(pDocument) {}

BOOL CResizeDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetDlgItemText(IDC_WIDTH, std::to_string(m_nWidth).c_str());
  SetDlgItemText(IDC_HEIGHT, std::to_string(m_nHeight).c_str());
  return TRUE;
}

void CResizeDlg::OnOK() {
  if (!ReadMapSizeFields(*this, m_nWidth, m_nHeight)) return;
  if (m_pDocument) m_pDocument->SetModifiedFlag();
  EndDialog(IDOK);
}
