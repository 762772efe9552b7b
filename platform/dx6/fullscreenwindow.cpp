// The full-screen window that shows the logical display's primary surface. It
// exists only while a program holds exclusive mode and a Qt application runs;
// without one (tests, tools) the display works purely in memory.

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include "platform/dx6/display.h"

namespace dx6 {

namespace {

// Paints a copy of the primary surface and reports mouse moves back to the display.
class FullScreenWidget : public QWidget {
 public:
  // Holds only a weak reference, so the widget never keeps the display alive.
  explicit FullScreenWidget(std::weak_ptr<Display> display) : m_display(std::move(display)) {
    setMouseTracking(true);
    setCursor(Qt::BlankCursor);
    // Every paint fills the whole rect itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    auto display = m_display.lock();
    if (!display) return;
    // The configuration is read before withPrimary, so m_mutex is not taken while the surface lock
    // is held.
    const bool rgb565 = display->config().rgb565;
    QImage frame;
    display->withPrimary([&](const SurfaceMemory& memory) {
      auto& source = const_cast<SurfaceMemory&>(memory);
      // The QImage first wraps the surface bytes directly; copy() detaches it, so the frame stays
      // valid after the surface lock is released and a Flip swaps the buffers. Without a front
      // surface the frame stays null and only black is painted.
      frame = QImage(source.bytes(), memory.width, memory.height, memory.pitch,
                     rgb565 ? QImage::Format_RGB16 : QImage::Format_RGB555)
                  .copy();
    });
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(0, 0, frame);
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    // Widget coordinates are stored as the display's mouse position.
    if (auto display = m_display.lock())
      display->setMousePosition(event->position().toPoint().x(), event->position().toPoint().y());
  }

 private:
  std::weak_ptr<Display> m_display;
};

}  // namespace

struct Display::Window {
  QPointer<QWidget> widget;
};

void Display::showWindow(bool show) {
  QCoreApplication* app = QCoreApplication::instance();
  // Widgets need a QApplication; with no application, or only a core or GUI one, the display stays
  // purely in memory.
  if (app == nullptr || qobject_cast<QApplication*>(app) == nullptr) return;
  std::lock_guard<std::mutex> guard(m_mutex);
  if (show && !m_window) {
    m_window = std::make_shared<Window>();
    // This works because instance() keeps the display in a shared_ptr.
    std::weak_ptr<Display> self = weak_from_this();
    // The lambda holds its own reference to the Window, so it can store the widget pointer even if
    // a hide has already dropped m_window.
    std::shared_ptr<Window> window = m_window;
    // Widgets live on the GUI thread only.
    QMetaObject::invokeMethod(
        app,
        [self, window] {
          auto* widget = new FullScreenWidget(self);
          window->widget = widget;
          widget->showFullScreen();
        },
        Qt::QueuedConnection);
  } else if (!show && m_window) {
    // Moving out clears m_window, so a later show creates a fresh window. The queued delete is
    // posted after any pending creation and so deletes the widget it made.
    std::shared_ptr<Window> window = std::move(m_window);
    QMetaObject::invokeMethod(
        app, [window] { delete window->widget.data(); }, Qt::QueuedConnection);
  }
}

bool Display::screenSize(DisplayPoint* size) {
  // Without a QGuiApplication there is no screen to ask, and desktopSize falls back to the
  // configuration.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return false;
  *size = DisplayPoint{screen->size().width(), screen->size().height()};
  return true;
}

void Display::frameChanged() {
  QCoreApplication* app = QCoreApplication::instance();
  std::shared_ptr<Window> window;
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    // The window pointer is copied under m_mutex and the repaint is posted after the lock is
    // released.
    window = m_window;
  }
  if (app == nullptr || !window) return;
  QMetaObject::invokeMethod(
      app,
      [window] {
        // The QPointer is null before the widget is created and after it is deleted, so no update
        // is sent then.
        if (window->widget) window->widget->update();
      },
      Qt::QueuedConnection);
}

}  // namespace dx6
