/*
 * Binds a dialog's Qt scroll bar to CScrollBar and turns the user's moves on it into Win32 scroll
 * codes. The CScrollBar setters change the bar with its signals blocked, so only the user's own
 * actions reach the dialog. ConnectScrollBarNotifications reports each action and then puts the
 * slider back at the bar's value, so the thumb rests wherever the handler last set it.
 */
#include "platform/afx/scrollbar.h"

#include "platform/afx/wndbridge.h"

#include <QScrollBar>
#include <QSignalBlocker>

BOOL CScrollBar::Attach(CWnd* pControl) {
  // m_bar is a QPointer, which goes null once the widget is deleted; every method checks it before
  // use.
  m_bar = pControl ? qobject_cast<QScrollBar*>(pControl->GetWidget()) : nullptr;
  m_window = m_bar ? pControl : nullptr;
  return m_bar ? TRUE : FALSE;
}

void CScrollBar::SetScrollRange(int nMinPos, int nMaxPos, BOOL) {
  if (!m_bar) return;
  const QSignalBlocker quiet(m_bar);
  m_bar->setRange(nMinPos, nMaxPos);
  // setRange may clamp the value, so the slider is moved to match it, keeping the thumb where the
  // value is.
  m_bar->setSliderPosition(m_bar->value());
}

void CScrollBar::GetScrollRange(int* lpMinPos, int* lpMaxPos) const {
  if (lpMinPos) *lpMinPos = m_bar ? m_bar->minimum() : 0;
  if (lpMaxPos) *lpMaxPos = m_bar ? m_bar->maximum() : 0;
}

int CScrollBar::SetScrollPos(int nPos, BOOL) {
  if (!m_bar) return 0;
  const int old = m_bar->value();
  const QSignalBlocker quiet(m_bar);
  // setValue clamps into the range: 150 in a range of 0 to 100 stores 100, and the slider follows
  // that clamped value.
  m_bar->setValue(nPos);
  m_bar->setSliderPosition(m_bar->value());
  return old;
}

int CScrollBar::GetScrollPos() const {
  return m_bar ? m_bar->value() : 0;
}

void DDX_Control(CDataExchange* pDX, int nIDC, CScrollBar& rControl) {
  rControl.Attach(pDX->m_pDlgWnd->GetDlgItem(static_cast<UINT>(nIDC)));
}

namespace afx {

QWidget* CreateHorizontalScrollBar(QWidget* parent) {
  auto* bar = new QScrollBar(Qt::Horizontal, parent);
  bar->setRange(0, 0);
  bar->setPageStep(1);
  return bar;
}

void ConnectScrollBarNotifications(QWidget* scrollBar,
                                   std::function<void(UINT nSBCode, UINT nPos)> send) {
  auto* bar = qobject_cast<QScrollBar*>(scrollBar);
  if (!bar) return;
  // Qt has moved the slider by the time it reports the action; it goes back to the
  // position the handler leaves, which Qt then takes as the value.
  const auto settle = [bar] {
    const QSignalBlocker quiet(bar);
    bar->setSliderPosition(bar->value());
  };
  QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [bar, send, settle](int action) {
    const UINT code = ScrollCodeOf(action);
    // Only a drag in progress reports the thumb's place; every other action sends 0 as nPos.
    send(code, code == SB_THUMBTRACK ? UINT(bar->sliderPosition()) : 0);
    settle();
  });
  QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [bar, send, settle] {
    // A release reports the final place and then the end of the scroll, in that order, before the
    // thumb settles.
    send(SB_THUMBPOSITION, UINT(bar->sliderPosition()));
    send(SB_ENDSCROLL, 0);
    settle();
  });
}

}  // namespace afx
