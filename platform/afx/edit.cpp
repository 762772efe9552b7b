#include "platform/afx/edit.h"

#include "platform/afx/controltext.h"

#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <memory>
#include <utility>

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

namespace {

// The bytes the edit's text was set from, with its line ends as the edit gives them.
const char* const kShownBytes = "afxShownBytes";

// The text as it stands, lines ending with LF: the raw text, since the plain one
// would turn no-break spaces into spaces.
QString EditedLines(const QPlainTextEdit* edit) {
  QString lines = edit->document()->toRawText();
  lines.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return lines;
}

std::string BytesOf(const QPlainTextEdit* edit, const QString& lines) {
  return ShownText(edit, kShownBytes, lines);
}

}  // namespace

QWidget* CreateReadOnlyMultiLineEdit(QWidget* parent) {
  auto* edit = new QPlainTextEdit(parent);
  edit->setReadOnly(true);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return edit;
}

void SetMultiLineText(QPlainTextEdit* edit, const char* text) {
  // A CR before LF is the line end of the texts stored in files and resources, not a
  // character to show. It goes from the bytes, which are what an unchanged text reads
  // back as; CR and LF are single bytes in Latin-1 and UTF-8 alike.
  std::string lines = text ? text : "";
  for (size_t at = lines.find("\r\n"); at != std::string::npos; at = lines.find("\r\n", at))
    lines.erase(at, 1);
  const QSignalBlocker quiet(edit);
  edit->setPlainText(ShowText(edit, kShownBytes, lines));
}

std::string MultiLineText(const QPlainTextEdit* edit) {
  return BytesOf(edit, EditedLines(edit));
}

void LimitMultiLineText(QPlainTextEdit* edit, int limit) {
  // Where the last change went in and how much it added; it is cut once it is
  // complete, since the document must not be changed while it reports one.
  auto change = std::make_shared<std::pair<int, int>>(0, 0);
  QObject::connect(edit->document(), &QTextDocument::contentsChange, edit,
                   [change](int position, int, int added) {
                     *change = {position, added};
                   });
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, limit, change] {
    const QString lines = EditedLines(edit);
    if (BytesOf(edit, lines).size() <= size_t(limit)) return;
    // The limit counts the bytes the text is stored in, not characters: of what went
    // in, as much of its start is kept as fits with the rest (found by halving, since
    // all of it does not), and never half of a surrogate pair.
    const qsizetype start = std::clamp<qsizetype>(change->first, 0, lines.size());
    const qsizetype end = std::clamp<qsizetype>(start + change->second, start, lines.size());
    const auto fitsKeeping = [&](qsizetype count) {
      return BytesOf(edit, lines.left(start + count) + lines.mid(end)).size() <= size_t(limit);
    };
    qsizetype kept = 0;
    for (qsizetype tooMany = end - start; tooMany - kept > 1;) {
      const qsizetype middle = kept + (tooMany - kept) / 2;
      if (fitsKeeping(middle))
        kept = middle;
      else
        tooMany = middle;
    }
    if (kept > 0 && lines[start + kept - 1].isHighSurrogate()) --kept;
    QTextCursor excess(edit->document());
    excess.setPosition(int(start + kept));
    excess.setPosition(int(end), QTextCursor::KeepAnchor);
    excess.removeSelectedText();
  });
}

}  // namespace afx
