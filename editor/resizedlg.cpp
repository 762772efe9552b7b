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
  const int32_t width = ReadUnitsField(*this, IDC_WIDTH);
  const int32_t height = ReadUnitsField(*this, IDC_HEIGHT);
  if (!CheckMapSizeUnits(width, height)) return;
  m_nWidth = width;
  m_nHeight = height;
  if (m_pDocument) m_pDocument->SetModifiedFlag();
  EndDialog(IDOK);
}
