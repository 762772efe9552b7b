#include "testsupport/keyboard.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace testsupport {

namespace {

QWindow* shownWindow(QWidget* widget) {
  QWidget* window = widget->window();
  if (!window->isVisible()) window->show();
  QApplication::processEvents();
  return window->windowHandle();
}

}  // namespace

void typeIntoWindow(QWidget* widget, std::string_view text) {
  QWindow* window = shownWindow(widget);
  for (const char c : text) QTest::keyClick(window, c);
}

void pressKeyInWindow(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(shownWindow(widget), key, modifiers);
}

}  // namespace testsupport
