#include "platform/afx/dc.h"

#include "platform/afx/wnd.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace {

QColor ToQColor(COLORREF c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF FromQColor(const QColor& c) {
  return RGB(c.red(), c.green(), c.blue());
}

}  // namespace

void CDC::FillSolidRect(const CRect& rect, COLORREF color) {
  m_pPainter->fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), ToQColor(color));
}

void CDC::Draw3dRect(const CRect& rect, COLORREF clrTopLeft, COLORREF clrBottomRight) {
  const int w = rect.Width();
  const int h = rect.Height();
  if (w <= 0 || h <= 0) return;
  FillSolidRect(CRect(rect.left, rect.top, rect.right - 1, rect.top + 1), clrTopLeft);
  FillSolidRect(CRect(rect.left, rect.top, rect.left + 1, rect.bottom - 1), clrTopLeft);
  FillSolidRect(CRect(rect.right - 1, rect.top, rect.right, rect.bottom), clrBottomRight);
  FillSolidRect(CRect(rect.left, rect.bottom - 1, rect.right, rect.bottom), clrBottomRight);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_painter(std::make_unique<QPainter>(pWnd->GetClientWidget())) {
  m_pPainter = m_painter.get();
}

CPaintDC::~CPaintDC() = default;

COLORREF GetSysColorFace() {
  return FromQColor(QApplication::palette().color(QPalette::Button));
}
COLORREF GetSysColorShadow() {
  return FromQColor(QApplication::palette().color(QPalette::Dark));
}
COLORREF GetSysColorHighlight() {
  return FromQColor(QApplication::palette().color(QPalette::Light));
}
