#pragma once
// The Qt side of a CWnd: an event filter on its widgets, the owner of its timers
// and the receiver of its posted messages. Internal to the window layer.

#include "platform/afx/afxtypes.h"

#include <QEvent>
#include <QObject>
#include <atomic>
#include <mutex>

class CWnd;

namespace afx {

// Lets any thread post to a window that may be gone by then.
struct PostBox {
  std::mutex mutex;
  QObject* target = nullptr;
};

class PostedMessageEvent : public QEvent {
 public:
  PostedMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
      : QEvent(Type()), m_message(message), m_wParam(wParam), m_lParam(lParam) {
    m_published.store(true, std::memory_order_release);
  }
  static QEvent::Type Type();
  // The receiving thread reads the message through here. Qt's event queue hands the
  // event over under a lock of its own; the flag makes that hand-over visible to the
  // thread sanitizer too, which cannot see inside Qt.
  void Read(UINT& message, WPARAM& wParam, LPARAM& lParam) const {
    (void)m_published.load(std::memory_order_acquire);
    message = m_message;
    wParam = m_wParam;
    lParam = m_lParam;
  }

 private:
  UINT m_message;
  WPARAM m_wParam;
  LPARAM m_lParam;
  std::atomic<bool> m_published{false};
};

// Qt's slider actions in the Win32 codes the scroll handlers are written for.
UINT ScrollCodeOf(int action);

class WndBridge : public QObject {
 public:
  WndBridge(CWnd* wnd, QObject* parent) : QObject(parent), m_wnd(wnd) {}
  void Detach() { m_wnd = nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void customEvent(QEvent* event) override;

 private:
  CWnd* m_wnd;
};

}  // namespace afx
