#include "platform/afx/spinbutton.h"

#include "platform/os/qt/qttext.h"
#include "platform/os/text.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

namespace afx {

// The arrows and their state: the range, the last position and the buddy.
class SpinArrows : public QWidget {
 public:
  explicit SpinArrows(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const Qt::ArrowType arrow : {Qt::UpArrow, Qt::DownArrow}) {
      auto* button = new QToolButton(this);
      button->setArrowType(arrow);
      button->setAutoRepeat(true);
      button->setFocusPolicy(Qt::NoFocus);
      button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
      layout->addWidget(button);
      const int step = arrow == Qt::UpArrow ? 1 : -1;
      QObject::connect(button, &QToolButton::clicked, this, [this, step] { Step(step); });
    }
  }

  CWnd* SetBuddy(CWnd* buddy) {
    CWnd* before = Buddy();
    if (m_buddy) m_buddy->removeEventFilter(this);
    m_buddy = buddy ? qobject_cast<QLineEdit*>(buddy->GetWidget()) : nullptr;
    if (m_buddy) m_buddy->installEventFilter(this);
    return before;
  }
  // The buddy's window object; none once the dialog has let go of its controls, while
  // their widgets may still await deletion.
  CWnd* Buddy() const { return CWnd::FromWidget(Edit()); }

  void SetRange(int lower, int upper) {
    m_lower = std::min(lower, upper);
    m_upper = std::max(lower, upper);
  }
  int Lower() const { return m_lower; }
  int Upper() const { return m_upper; }

  int SetPos(int pos) {
    const int before = Pos();
    m_pos = std::clamp(pos, m_lower, m_upper);
    WriteBuddy();
    return before;
  }

  int Pos() const {
    int64_t number = 0;
    const bool fromBuddy = BuddyNumber(number);
    return int(std::clamp<int64_t>(fromBuddy ? number : m_pos, m_lower, m_upper));
  }

  // What an arrow does: the buddy's number one step on, kept in the range.
  void Step(int step) {
    m_pos = std::clamp(Pos() + step, m_lower, m_upper);
    WriteBuddy();
    if (CWnd* buddy = Buddy(); buddy && buddy->GetParent()) {
      buddy->GetParent()->SendMessage(
          WM_COMMAND, (WPARAM(EN_CHANGE) << 16) | (buddy->GetDlgCtrlID() & 0xFFFF), 0);
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_buddy.data() && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Up || key == Qt::Key_Down) {
        Step(key == Qt::Key_Up ? 1 : -1);
        return true;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

 private:
  // The buddy's text read as a decimal number; false when it holds none.
  bool BuddyNumber(int64_t& number) const {
    QLineEdit* edit = Edit();
    if (!edit) return false;
    size_t used = 0;
    number = os::leadingInt(os::qt::fromQt(edit->text()), false, &used);
    return used != 0;
  }

  void WriteBuddy() {
    if (QLineEdit* edit = Edit()) {
      const QSignalBlocker quiet(edit);
      edit->setText(QString::number(m_pos));
    }
  }

  // The edit, but watched as a plain object: it reaches the filter while being taken
  // down, when it is a line edit no more, and only a checked cast may look at it.
  QLineEdit* Edit() const { return qobject_cast<QLineEdit*>(m_buddy.data()); }

  QPointer<QObject> m_buddy;
  int m_lower = 0;
  int m_upper = 100;
  int m_pos = 0;
};

QWidget* CreateSpinWidget(QWidget* parent) {
  return new SpinArrows(parent);
}

}  // namespace afx

BOOL CSpinButtonCtrl::Attach(CWnd* pControl) {
  m_arrows = pControl ? dynamic_cast<afx::SpinArrows*>(pControl->GetWidget()) : nullptr;
  return m_arrows ? TRUE : FALSE;
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* pWndBuddy) {
  return m_arrows ? m_arrows->SetBuddy(pWndBuddy) : nullptr;
}

CWnd* CSpinButtonCtrl::GetBuddy() const {
  return m_arrows ? m_arrows->Buddy() : nullptr;
}

void CSpinButtonCtrl::SetRange32(int nLower, int nUpper) {
  if (m_arrows) m_arrows->SetRange(nLower, nUpper);
}

void CSpinButtonCtrl::GetRange32(int& nLower, int& nUpper) const {
  nLower = m_arrows ? m_arrows->Lower() : 0;
  nUpper = m_arrows ? m_arrows->Upper() : 0;
}

int CSpinButtonCtrl::SetPos32(int nPos) {
  return m_arrows ? m_arrows->SetPos(nPos) : 0;
}

int CSpinButtonCtrl::GetPos32() const {
  return m_arrows ? m_arrows->Pos() : 0;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CSpinButtonCtrl& rControl) {
  rControl.Attach(pDX->m_pDlgWnd->GetDlgItem(static_cast<UINT>(nIDC)));
}
