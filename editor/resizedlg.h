#pragma once
// The Resize dialog: the map's new width and height in units of 512 pixels.
#include "platform/afx/dialog.h"

#include <cstdint>

class CResizeDlg : public CDialog {
 public:
  // The document is marked modified when the user confirms a size; may be null.
  CResizeDlg(int32_t nWidth, int32_t nHeight, class CDocument* pDocument = nullptr);

  int32_t m_width;  // as passed in until OK
  int32_t m_height;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  CDocument* m_document;
};
