/*
 * Adapts a PresentTarget to dx6::Window, forwarding the client size and each shown frame, with the
 * rgb565 flag chosen as the matching PresentLayout.
 */
#pragma once
// A device's presentation target as the DirectDraw 4 subset's window.

#include "platform/dx6/window.h"
#include "renderer/presenttarget.h"

class ZephPresentWindow : public dx6::Window {
 public:
  // The target is not deleted here, and every call dereferences it, so it must outlive the window.
  explicit ZephPresentWindow(PresentTarget* target) : m_target(target) {}
  dx6::WindowSize clientSize() const override {
    const PresentSize size = m_target->clientSize();
    return dx6::WindowSize{size.width, size.height};
  }
  void show(const uint16_t* pixels, int32_t width, int32_t height, int32_t pitchBytes,
            bool rgb565) override {
    m_target->present(pixels, width, height, pitchBytes,
                      rgb565 ? PresentLayout::Rgb565 : PresentLayout::Rgb555);
  }
  PresentTarget* target() const { return m_target; }

 private:
  PresentTarget* m_target;
};
