#include "testsupport/keyboard.h"

#include <QApplication>
#include <QString>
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
  const QString typed = QString::fromUtf8(text.data(), qsizetype(text.size()));
  for (const char32_t c : typed.toUcs4()) {
    if (c < 0x80) {
      QTest::keyClick(window, char(c));
    } else {
      // A letter without a key of its own comes as its text, as an input method
      // hands it in.
      QTest::sendKeyEvent(QTest::Click, window, Qt::Key_unknown, QString::fromUcs4(&c, 1),
                          Qt::NoModifier);
    }
  }
}

void pressKeyInWindow(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(shownWindow(widget), key, modifiers);
}

}  // namespace testsupport
