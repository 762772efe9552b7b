#pragma once
// Mouse events as the window system hands them to a window's client area: a button
// is held from its press until its release.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

inline void SendMouse(QWidget* area, QEvent::Type type, Qt::MouseButton button, QPoint at) {
  const Qt::MouseButtons held =
      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, at, area->mapToGlobal(at), button, held, Qt::NoModifier);
  QApplication::sendEvent(area, &event);
}
