#pragma once
// The drawing context subset the program draws with, over QPainter.

#include "platform/afx/afxtypes.h"

#include <memory>

class QPainter;
class CWnd;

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

 protected:
  CDC() = default;
  QPainter* m_pPainter = nullptr;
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
