/*
 * CDC draws through a QPainter it does not own. CMemoryDC and CPaintDC each own theirs and point
 * m_pPainter at it, so every drawing method serves both. COLORREF values are turned into QColor at
 * each call. LineTo plots its own pixels instead of leaving the line to QPainter. The system
 * colours are read from the application palette.
 */
#include "platform/afx/dc.h"

#include "platform/afx/wnd.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

QColor ToQColor(COLORREF c) {
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

COLORREF FromQColor(const QColor& c) {
  return RGB(c.red(), c.green(), c.blue());
}

}  // namespace

void CDC::FillSolidRect(const CRect& rect, COLORREF color) {
  // CRect's right and bottom are exclusive, so Width and Height are the pixel counts.
  m_pPainter->fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), ToQColor(color));
}

void CDC::Draw3dRect(const CRect& rect, COLORREF clrTopLeft, COLORREF clrBottomRight) {
  const int w = rect.Width();
  const int h = rect.Height();
  // An empty or inverted rectangle draws nothing.
  if (w <= 0 || h <= 0) return;
  // For (0,0)-(4,3), the top row covers x 0 to 2 and the left column y 0 to 1. The right column (x
  // 3, y 0 to 2) and the bottom row (y 2) are drawn in the second colour, so that colour owns both
  // corners it shares with the first.
  FillSolidRect(CRect(rect.left, rect.top, rect.right - 1, rect.top + 1), clrTopLeft);
  FillSolidRect(CRect(rect.left, rect.top, rect.left + 1, rect.bottom - 1), clrTopLeft);
  FillSolidRect(CRect(rect.right - 1, rect.top, rect.right, rect.bottom), clrBottomRight);
  FillSolidRect(CRect(rect.left, rect.bottom - 1, rect.right, rect.bottom), clrBottomRight);
}

CPen* CDC::SelectObject(CPen* pPen) {
  CPen* previous = m_pPen;
  m_pPen = pPen;
  return previous;
}

void CDC::MoveTo(int x, int y) {
  m_x = x;
  m_y = y;
}

// Bresenham's walk from the current position, stopping before the end point.
void CDC::LineTo(int x, int y) {
  // With no pen selected, the line is black.
  const COLORREF color = m_pPen ? m_pPen->Color() : RGB(0, 0, 0);
  const int dx = std::abs(x - m_x);
  const int dy = -std::abs(y - m_y);
  const int stepX = m_x < x ? 1 : -1;
  const int stepY = m_y < y ? 1 : -1;
  int error = dx + dy;
  QPolygon points;
  // The loop stops on reaching the end point without adding it. From (0,0) to (3,1), for example,
  // it plots (0,0), (1,0) and (2,1). A line to the current position plots nothing.
  for (int px = m_x, py = m_y; px != x || py != y;) {
    points << QPoint(px, py);
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      px += stepX;
    }
    if (twice <= dx) {
      error += dx;
      py += stepY;
    }
  }
  // save and restore keep the antialiasing and pen changes from reaching later drawing.
  m_pPainter->save();
  // Antialiasing is off so that each point fills exactly one pixel.
  m_pPainter->setRenderHint(QPainter::Antialiasing, false);
  m_pPainter->setPen(QPen(ToQColor(color), 1));
  m_pPainter->drawPoints(points);
  m_pPainter->restore();
  MoveTo(x, y);
}

void CDC::SetDIBitsToDevice(int x, int y, int width, int height, const QImage& image, int srcX,
                            int srcY) {
  if (width <= 0 || height <= 0) return;
  // A target point with a source rectangle copies without scaling.
  m_pPainter->drawImage(QPoint(x, y), image, QRect(srcX, srcY, width, height));
}

void CDC::BitBlt(int x, int y, int width, int height, const CMemoryDC& src, int srcX, int srcY) {
  SetDIBitsToDevice(x, y, width, height, src.Bitmap(), srcX, srcY);
}

CMemoryDC::CMemoryDC(int width, int height)
    : m_bitmap(std::max(width, 0), std::max(height, 0), QImage::Format_RGB888) {
  // A fresh bitmap is black wherever nothing is drawn.
  m_bitmap.fill(Qt::black);
  m_painter = std::make_unique<QPainter>(&m_bitmap);
  m_pPainter = m_painter.get();
}

// The painter ends before its bitmap goes.
CMemoryDC::~CMemoryDC() {
  m_painter.reset();
}

// The painter works on the client widget, not the frame around it.
CPaintDC::CPaintDC(CWnd* pWnd) : m_painter(std::make_unique<QPainter>(pWnd->GetClientWidget())) {
  m_pPainter = m_painter.get();
}

CPaintDC::~CPaintDC() = default;

COLORREF GetSysColorFace() {
  // Face, shadow and highlight map to the palette's Button, Dark and Light roles.
  return FromQColor(QApplication::palette().color(QPalette::Button));
}
COLORREF GetSysColorShadow() {
  return FromQColor(QApplication::palette().color(QPalette::Dark));
}
COLORREF GetSysColorHighlight() {
  return FromQColor(QApplication::palette().color(QPalette::Light));
}
