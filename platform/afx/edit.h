#pragma once
// CEdit: a dialog's multi-line edit control, bound to its member by DDX_Control.
// Texts are eight-bit, shown as os::qt::toQt shows them; CR LF, a lone CR and a lone
// LF each end a line.

#include "platform/afx/dialog.h"

#include <QPointer>
#include <string>

class QWidget;

namespace afx {
class MultiLineEdit;
}

class CEdit {
 public:
  // FALSE when the window is not a multi-line edit control.
  BOOL Attach(CWnd* pControl);
  // The text up to its first zero byte.
  void SetWindowText(const char* text);
  // Until the user changes it, the bytes it was set from; then in their encoding
  // (os::qt::fromQt), each line end it was set with as it was there (an undo or a redo
  // that brings one back brings its bytes) and each line break the user typed as CR LF.
  // A lone CR left straight before a lone LF comes back as CR LF, so that the text
  // shows again as the lines it showed.
  std::string GetWindowText() const;
  // At most nMax bytes of the text as GetWindowText gives it: what is typed or pasted
  // beyond them is cut off where it went in, a whole character at a time. Texts the
  // program sets are not cut.
  void SetLimitText(UINT nMax);

 private:
  QPointer<afx::MultiLineEdit> m_edit;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CEdit& rControl);

namespace afx {

QWidget* CreateMultiLineEdit(QWidget* parent);
QWidget* CreateReadOnlyMultiLineEdit(QWidget* parent);
// The widget as a multi-line edit control, or null.
MultiLineEdit* AsMultiLineEdit(QWidget* widget);
void SetMultiLineText(MultiLineEdit* edit, const char* text);
std::string MultiLineText(const MultiLineEdit* edit);
void LimitMultiLineText(MultiLineEdit* edit, int limit);

}  // namespace afx
