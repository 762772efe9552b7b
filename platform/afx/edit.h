#pragma once
// CEdit: a dialog's multi-line edit control, bound to its member by DDX_Control.
// Texts are eight-bit, shown as os::qt::toQt shows them; CR LF and a lone LF both
// end a line.

#include "platform/afx/dialog.h"

#include <QPointer>
#include <string>

class QPlainTextEdit;
class QWidget;

class CEdit {
 public:
  // FALSE when the window is not a multi-line edit control.
  BOOL Attach(CWnd* pControl);
  // The text up to its first zero byte.
  void SetWindowText(const char* text);
  // Lines end with LF. Until the user changes it, the bytes it was set from (with LF
  // for CR LF); then in their encoding (os::qt::fromQt).
  std::string GetWindowText() const;
  // At most nMax bytes of the text as GetWindowText gives it (a line end is one): what
  // is typed or pasted beyond them is cut off where it went in, a whole character at a
  // time. Texts the program sets are not cut.
  void SetLimitText(UINT nMax);

 private:
  QPointer<QPlainTextEdit> m_edit;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CEdit& rControl);

namespace afx {

QWidget* CreateReadOnlyMultiLineEdit(QWidget* parent);
void SetMultiLineText(QPlainTextEdit* edit, const char* text);
std::string MultiLineText(const QPlainTextEdit* edit);
void LimitMultiLineText(QPlainTextEdit* edit, int limit);

}  // namespace afx
