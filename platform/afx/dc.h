#pragma once
// The drawing context subset the program draws with, over QPainter.

#include "platform/afx/afxtypes.h"

#include <QImage>

#include <memory>

class QPainter;
class CWnd;
class CMemoryDC;

constexpr int PS_SOLID = 0;

// A pen for MoveTo / LineTo: solid and one pixel wide, the only kind drawn here.
class CPen {
 public:
  CPen(int nPenStyle, int nWidth, COLORREF color) : m_color(color) {
    (void)nPenStyle;
    (void)nWidth;
  }
  COLORREF Color() const { return m_color; }

 private:
  COLORREF m_color;
};

class CDC {
 public:
  explicit CDC(QPainter* painter) : m_pPainter(painter) {}
  virtual ~CDC() = default;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  QPainter* GetPainter() const { return m_pPainter; }
  void FillSolidRect(const CRect& rect, COLORREF color);
  // One-pixel frame: top and left edges in one colour, bottom and right in the other.
  void Draw3dRect(const CRect& rect, COLORREF clrTopLeft, COLORREF clrBottomRight);

  // Returns the pen selected before (null for the default black pen).
  CPen* SelectObject(CPen* pPen);
  void MoveTo(int x, int y);
  // A line from the current position to (x, y) with the selected pen, the pixel at
  // (x, y) left out, so that a closed figure drawn line by line sets each corner
  // once; (x, y) becomes the current position.
  void LineTo(int x, int y);
  // Copies width x height pixels of the image from (srcX, srcY) 1:1 to (x, y).
  void SetDIBitsToDevice(int x, int y, int width, int height, const QImage& image, int srcX,
                         int srcY);
  // Copies width x height pixels of a memory context's bitmap from (srcX, srcY) 1:1
  // to (x, y).
  void BitBlt(int x, int y, int width, int height, const CMemoryDC& src, int srcX, int srcY);

 protected:
  CDC() = default;
  QPainter* m_pPainter = nullptr;

 private:
  CPen* m_pPen = nullptr;
  int m_x = 0;
  int m_y = 0;
};

// A drawing context over a 24-bit bitmap of its own in memory: a picture is drawn
// here whole and then copied to the window in one operation, so it does not
// flicker.
class CMemoryDC : public CDC {
 public:
  CMemoryDC(int width, int height);
  ~CMemoryDC() override;
  const QImage& Bitmap() const { return m_bitmap; }

 private:
  QImage m_bitmap;
  std::unique_ptr<QPainter> m_painter;
};

// Paints the client area of a window; only valid inside its OnPaint.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC() override;

 private:
  std::unique_ptr<QPainter> m_painter;
};

// The system colours the framework draws its own parts with.
COLORREF GetSysColorFace();
COLORREF GetSysColorShadow();
COLORREF GetSysColorHighlight();
