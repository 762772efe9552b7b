#include "platform/afx/edit.h"

#include "platform/afx/controltext.h"

#include <QKeyEvent>
#include <QList>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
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
    // Reported before the change it records, so a change that comes without one is an
    // undo or a redo, or more typing merged into the last step.
    QObject::connect(document(), &QTextDocument::undoCommandAdded, this,
                     [this] { m_commandAdded = true; });
    QObject::connect(
        document(), &QTextDocument::contentsChange, this,
        [this](int position, int removed, int added) { FollowChange(position, removed, added); });
  }

  // Shows the text, which the edit breaks into lines at each of its line ends.
  void ShowLines(const QString& text) {
    setPlainText(text);
    m_raw = document()->toRawText();
    m_lineEnds.clear();
    // The document has one separator where a line ends, for a CR LF too; the line end
    // of the text at its place is the one it stands for.
    qsizetype at = 0;
    for (const QChar character : m_raw) {
      if (character != QChar::ParagraphSeparator) {
        ++at;
        continue;
      }
      const qsizetype length = text.mid(at, 2) == u"\r\n" ? 2 : 1;
      m_lineEnds.push_back(text.mid(at, length));
      at += length;
    }
    m_shownRaw = m_raw;
    m_shownLineEnds = m_lineEnds;
    m_steps = document()->availableUndoSteps();
    m_history = {m_lineEnds};
    m_commandAdded = false;
  }

  // The text with its line ends, the characters at the positions [omitFrom, omitTo)
  // of the document left out.
  QString Text(qsizetype omitFrom = 0, qsizetype omitTo = 0) const {
    const QString raw = document()->toRawText();
    // Typed back to the text shown, it is that text again, each line end as it was
    // there, as any control's text typed back to what it showed reads back as its bytes.
    const LineEnds& ends = raw == m_shownRaw ? m_shownLineEnds : m_lineEnds;
    QString text;
    text.reserve(raw.size() + ends.size());
    qsizetype lines = 0;
    bool afterLoneCr = false;
    for (qsizetype position = 0; position < raw.size(); ++position) {
      const bool lineEnd = raw[position] == QChar::ParagraphSeparator;
      // Counted where they are left out too, so the line ends after them keep theirs.
      if (lineEnd) ++lines;
      if (position >= omitFrom && position < omitTo) continue;
      if (!lineEnd) {
        text += raw[position];
        afterLoneCr = false;
        continue;
      }
      const QStringView end = lines <= ends.size() ? QStringView(ends[lines - 1]) : kTypedLineEnd;
      // A lone CR straight before a lone LF reads back as one line end, and the empty
      // line between them would be lost: that CR goes as CR LF, the typed line end.
      if (afterLoneCr && end == u"\n") text += u'\n';
      text += end;
      afterLoneCr = end == u"\r";
    }
    return text;
  }

  // Where the last change put text in, [first, second) of the document.
  std::pair<qsizetype, qsizetype> Inserted() const { return m_inserted; }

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
  // The line end of each separator of the document, in their order. Shared between the
  // steps of the history until one changes them.
  using LineEnds = QList<QString>;
  static constexpr QStringView kTypedLineEnd = u"\r\n";

  // What a change removed, [from, removedTo) of the text before it, and put in,
  // [from, addedTo) of the text after it.
  struct Change {
    qsizetype from;
    qsizetype removedTo;
    qsizetype addedTo;
  };

  // An undo or a redo puts the document back as it was at a step of its history, with
  // the line ends it had there, so a line end the user deleted and took back keeps its
  // bytes. Any other change is the user's own.
  void FollowChange(int position, int removed, int added) {
    const QString raw = document()->toRawText();
    const Change change = Changed(raw, position, removed, added);
    m_inserted = {change.from, change.addedTo};
    const int steps = document()->availableUndoSteps();
    const bool newStep = std::exchange(m_commandAdded, false);
    const bool backInHistory =
        !newStep && steps != m_steps && size_t(steps) < m_history.size() &&
        m_history[size_t(steps)].size() == raw.count(QChar::ParagraphSeparator);
    if (backInHistory) {
      m_lineEnds = m_history[size_t(steps)];
    } else {
      FollowEdit(raw, change);
      m_history.resize(size_t(steps) + 1);
      m_history.back() = m_lineEnds;
    }
    m_steps = steps;
    m_raw = raw;
  }

  // The change from the text as it stood to `raw`, as far as it went. Qt may report
  // more than changed (a paste at the very start comes as the whole first line removed
  // and put back): what both texts share at either end of the report stayed.
  Change Changed(const QString& raw, qsizetype position, qsizetype removed, qsizetype added) const {
    qsizetype from = std::min({position, m_raw.size(), raw.size()});
    qsizetype removedTo = std::clamp(position + removed, from, m_raw.size());
    qsizetype addedTo = std::clamp(position + added, from, raw.size());
    while (from < removedTo && from < addedTo && m_raw[from] == raw[from]) ++from;
    while (removedTo > from && addedTo > from && m_raw[removedTo - 1] == raw[addedTo - 1]) {
      --removedTo;
      --addedTo;
    }
    return {from, removedTo, addedTo};
  }

  // The line ends in what the user removed go, those in what the user put in were typed.
  void FollowEdit(const QString& raw, const Change& change) {
    const auto lineEnds = [](const QString& text, qsizetype begin, qsizetype end) {
      return QStringView(text).sliced(begin, end - begin).count(QChar::ParagraphSeparator);
    };
    const qsizetype gone = lineEnds(m_raw, change.from, change.removedTo);
    const qsizetype typed = lineEnds(raw, change.from, change.addedTo);
    // Left alone, the line ends stay shared with the steps of the history.
    if (gone == 0 && typed == 0) return;
    const qsizetype first = lineEnds(m_raw, 0, change.from);
    m_lineEnds.remove(first, gone);
    m_lineEnds.insert(first, typed, kTypedLineEnd.toString());
  }

  QString m_shownRaw;
  LineEnds m_shownLineEnds;
  // The document's text and line ends as they stand.
  QString m_raw;
  LineEnds m_lineEnds;
  // The line ends at each step of the document's undo history, by its count of steps
  // that can be undone; the step it is at now.
  std::vector<LineEnds> m_history = std::vector<LineEnds>(1);
  int m_steps = 0;
  bool m_commandAdded = false;
  std::pair<qsizetype, qsizetype> m_inserted;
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
  // A change is cut once it is complete, since the document must not be changed while
  // it reports one.
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, limit] {
    if (BytesOf(edit).size() <= size_t(limit)) return;
    // The limit counts the bytes the text is stored in, not characters: of what went
    // in, as much of its start is kept as fits with the rest (found by halving, since
    // all of it does not), and never half of a surrogate pair.
    const QTextDocument* document = edit->document();
    const auto [start, end] = edit->Inserted();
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
