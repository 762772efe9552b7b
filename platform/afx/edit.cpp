#include "platform/afx/edit.h"

#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextDocument>

BOOL CEdit::Attach(CWnd* pControl) {
  m_edit = pControl ? qobject_cast<QPlainTextEdit*>(pControl->GetWidget()) : nullptr;
  return m_edit ? TRUE : FALSE;
}

void CEdit::SetWindowText(const char* text) {
  if (m_edit) afx::SetMultiLineText(m_edit, text);
}

std::string CEdit::GetWindowText() const {
  return m_edit ? afx::MultiLineText(m_edit) : std::string();
}

void DDX_Control(CDataExchange* pDX, int nIDC, CEdit& rControl) {
  rControl.Attach(pDX->m_pDlgWnd->GetDlgItem(static_cast<UINT>(nIDC)));
}

namespace afx {

QWidget* CreateReadOnlyMultiLineEdit(QWidget* parent) {
  auto* edit = new QPlainTextEdit(parent);
  edit->setReadOnly(true);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return edit;
}

void SetMultiLineText(QPlainTextEdit* edit, const char* text) {
  // The text is the system's eight-bit text; a CR before LF is the line end of
  // the texts stored in files and resources, not a character to show.
  QString lines = QString::fromLatin1(text ? text : "");
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QSignalBlocker quiet(edit);
  edit->setPlainText(lines);
}

std::string MultiLineText(const QPlainTextEdit* edit) {
  // The raw text: the plain one would turn no-break spaces into spaces.
  QString lines = edit->document()->toRawText();
  lines.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return lines.toLatin1().toStdString();
}

}  // namespace afx
