#include "platform/afx/edit.h"

#include "platform/os/qt/qttext.h"

#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <memory>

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

void CEdit::SetLimitText(UINT nMax) {
  if (m_edit) afx::LimitMultiLineText(m_edit, int(std::min<UINT>(nMax, INT32_MAX)));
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
  QString lines = os::qt::toQt(text ? text : "");
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QSignalBlocker quiet(edit);
  edit->setPlainText(lines);
}

std::string MultiLineText(const QPlainTextEdit* edit) {
  // The raw text: the plain one would turn no-break spaces into spaces.
  QString lines = edit->document()->toRawText();
  lines.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return os::qt::fromQt(lines);
}

void LimitMultiLineText(QPlainTextEdit* edit, int limit) {
  // The end of the last change is where the excess went in; the change is cut once
  // it is complete, since the document must not be changed while it reports one.
  auto changeEnd = std::make_shared<int>(0);
  QObject::connect(edit->document(), &QTextDocument::contentsChange, edit,
                   [changeEnd](int position, int, int added) { *changeEnd = position + added; });
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, limit, changeEnd] {
    const int length = edit->document()->characterCount() - 1;
    if (length <= limit) return;
    const int end = std::clamp(*changeEnd, length - limit, length);
    QTextCursor excess(edit->document());
    excess.setPosition(end - (length - limit));
    excess.setPosition(end, QTextCursor::KeepAnchor);
    excess.removeSelectedText();
  });
}

}  // namespace afx
