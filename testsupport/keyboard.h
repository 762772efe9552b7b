#pragma once
// Keys as the window system delivers them: to a window, which hands them to the
// widget that holds its keyboard focus. What the user types lands where the focus
// is, so a test that types this way also checks where the focus went. A window not
// shown yet is shown first.
#include <Qt>

#include <string_view>

class QWidget;

namespace testsupport {

// Every character of the text (UTF-8) as a key press and release, into the window
// of `widget`.
void typeIntoWindow(QWidget* widget, std::string_view text);
void pressKeyInWindow(QWidget* widget, Qt::Key key,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier);

}  // namespace testsupport
