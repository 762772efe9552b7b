#include "testsupport/keyboard.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace testsupport {

namespace {

QWindow* ShownWindow(QWidget* widget) {
  QWidget* window = widget->window();
  if (!window->isVisible()) window->show();
  QApplication::processEvents();
  return window->windowHandle();
}

}  // namespace

void TypeIntoWindow(QWidget* widget, std::string_view text) {
  QWindow* window = ShownWindow(widget);
  for (const char c : text) QTest::keyClick(window, c);
}

void PressKeyInWindow(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(ShownWindow(widget), key, modifiers);
}

}  // namespace testsupport
