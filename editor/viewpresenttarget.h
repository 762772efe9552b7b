#pragma once
// Where the map view's rendering device shows its frames: a QImage in RGB 555 of the
// view's client size, which the view paints 1:1 after each OnDraw. The mouse
// position is kept as a snapshot because the renderer's cursor thread reads it.
#include "renderer/presenttarget.h"

#include <QImage>

#include <atomic>

class QWidget;

class ViewPresentTarget : public PresentTarget {
 public:
  explicit ViewPresentTarget(QWidget* client) : m_client(client) {}

  PresentSize clientSize() const override;
  void present(const uint16_t* pixels, int32_t width, int32_t height, int32_t pitchBytes,
               PresentLayout layout) override;
  PresentPoint mousePosition() const override;
  void showSystemCursor(bool show) override;

  // The user-interface thread records the mouse here as it moves.
  void SetMousePosition(int32_t x, int32_t y);
  // The last frame presented; null before the first.
  const QImage& Frame() const { return m_frame; }

 private:
  QWidget* m_client;
  QImage m_frame;
  std::atomic<int64_t> m_mouse{0};  // x in the low 32 bits, y in the high
};
