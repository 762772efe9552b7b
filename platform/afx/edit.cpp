#include "platform/afx/edit.h"

#include "platform/afx/controltext.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace afx {

// A multi-line edit that keeps the line ends of the text it was set from where the user
// leaves them: each comes back as it was, CR LF, a lone CR or a lone LF, while a line
// break the user types or pastes comes back as CR LF, the line end of the game's text
// files. A text stored whole on every change (a briefing) then changes only where the
// user changed it.
class MultiLineEdit final : public QPlainTextEdit {
 public:
  explicit MultiLineEdit(QWidget* parent) : QPlainTextEdit(parent) {
    QObject::connect(
        document(), &QTextDocument::contentsChange, this,
        [this](int position, int removed, int added) { FollowChange(position, removed, added); });
  }

  // Shows the text, which the edit breaks into lines at each of its line ends.
  void ShowLines(const QString& text) {
    setPlainText(text);
    m_shownRaw = document()->toRawText();
    m_lineEnds.clear();
    // The document has one separator where a line ends, for a CR LF too; the line end
    // of the text at its place is the one it stands for.
    qsizetype at = 0;
    for (qsizetype position = 0; position < m_shownRaw.size(); ++position) {
      if (m_shownRaw[position] != QChar::ParagraphSeparator) {
        ++at;
        continue;
      }
      const qsizetype length = text.mid(at, 2) == u"\r\n" ? 2 : 1;
      m_lineEnds.push_back({position, text.mid(at, length)});
      at += length;
    }
    m_shownLineEnds = m_lineEnds;
  }

  // The text with its line ends, the characters at the positions [omitFrom, omitTo)
  // of the document left out.
  QString Text(qsizetype omitFrom = 0, qsizetype omitTo = 0) const {
    const QString raw = document()->toRawText();
    // Back to the text shown (an undo brought back a line end deleted): each line end
    // is the one shown there.
    const std::vector<LineEnd>& ends = raw == m_shownRaw ? m_shownLineEnds : m_lineEnds;
    auto end = ends.begin();
    QString text;
    text.reserve(raw.size() + qsizetype(ends.size()));
    for (qsizetype position = 0; position < raw.size(); ++position) {
      if (position >= omitFrom && position < omitTo) continue;
      if (raw[position] != QChar::ParagraphSeparator) {
        text += raw[position];
        continue;
      }
      while (end != ends.end() && end->position < position) ++end;
      text += end != ends.end() && end->position == position ? end->text : kTypedLineEnd;
    }
    return text;
  }

 protected:
  // Shift+Enter breaks the line as Enter does: the text has no other kind of line
  // break to store.
  void keyPressEvent(QKeyEvent* event) override {
    if (!event->matches(QKeySequence::InsertLineSeparator))
      return QPlainTextEdit::keyPressEvent(event);
    QKeyEvent enter(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier,
                    event->text(), event->isAutoRepeat(), ushort(event->count()));
    QPlainTextEdit::keyPressEvent(&enter);
  }

 private:
  // A line end of the text shown, by the document position of its separator.
  struct LineEnd {
    qsizetype position;
    QString text;
  };
  static constexpr QStringView kTypedLineEnd = u"\r\n";

  // What the user removed goes, with the line ends in it; what follows moves.
  void FollowChange(int position, int removed, int added) {
    std::erase_if(m_lineEnds, [&](const LineEnd& end) {
      return end.position >= position && end.position < position + removed;
    });
    for (LineEnd& end : m_lineEnds) {
      if (end.position >= position + removed) end.position += added - removed;
    }
  }

  QString m_shownRaw;
  std::vector<LineEnd> m_shownLineEnds;
  std::vector<LineEnd> m_lineEnds;
};

}  // namespace afx

BOOL CEdit::Attach(CWnd* pControl) {
  m_edit = pControl ? afx::AsMultiLineEdit(pControl->GetWidget()) : nullptr;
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

// The bytes the edit's text was set from.
const char* const kShownBytes = "afxShownBytes";

// The text in bytes, as the edit gives it back: without the characters at the
// positions [omitFrom, omitTo), when they are given.
std::string BytesOf(const MultiLineEdit* edit, qsizetype omitFrom = 0, qsizetype omitTo = 0) {
  return ShownText(edit, kShownBytes, edit->Text(omitFrom, omitTo));
}

}  // namespace

QWidget* CreateMultiLineEdit(QWidget* parent) {
  return new MultiLineEdit(parent);
}

QWidget* CreateReadOnlyMultiLineEdit(QWidget* parent) {
  auto* edit = new MultiLineEdit(parent);
  edit->setReadOnly(true);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return edit;
}

MultiLineEdit* AsMultiLineEdit(QWidget* widget) {
  return dynamic_cast<MultiLineEdit*>(widget);
}

void SetMultiLineText(MultiLineEdit* edit, const char* text) {
  const QSignalBlocker quiet(edit);
  edit->ShowLines(ShowText(edit, kShownBytes, text ? text : ""));
}

std::string MultiLineText(const MultiLineEdit* edit) {
  return BytesOf(edit);
}

void LimitMultiLineText(MultiLineEdit* edit, int limit) {
  // Where the last change went in and how much it added; it is cut once it is
  // complete, since the document must not be changed while it reports one.
  auto change = std::make_shared<std::pair<int, int>>(0, 0);
  QObject::connect(edit->document(), &QTextDocument::contentsChange, edit,
                   [change](int position, int, int added) {
                     *change = {position, added};
                   });
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, limit, change] {
    if (BytesOf(edit).size() <= size_t(limit)) return;
    // The limit counts the bytes the text is stored in, not characters: of what went
    // in, as much of its start is kept as fits with the rest (found by halving, since
    // all of it does not), and never half of a surrogate pair.
    const QTextDocument* document = edit->document();
    const qsizetype length = document->characterCount() - 1;
    const qsizetype start = std::clamp<qsizetype>(change->first, 0, length);
    const qsizetype end = std::clamp<qsizetype>(start + change->second, start, length);
    const auto fitsKeeping = [&](qsizetype count) {
      return BytesOf(edit, start + count, end).size() <= size_t(limit);
    };
    qsizetype kept = 0;
    for (qsizetype tooMany = end - start; tooMany - kept > 1;) {
      const qsizetype middle = kept + (tooMany - kept) / 2;
      if (fitsKeeping(middle))
        kept = middle;
      else
        tooMany = middle;
    }
    if (kept > 0 && document->characterAt(int(start + kept - 1)).isHighSurrogate()) --kept;
    QTextCursor excess(edit->document());
    excess.setPosition(int(start + kept));
    excess.setPosition(int(end), QTextCursor::KeepAnchor);
    excess.removeSelectedText();
  });
}

}  // namespace afx
