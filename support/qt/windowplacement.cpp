/*
 * Connects Qt top-level windows to the library's placement logic. Vendrak_GetWindowState captures
 * a widget's geometry, maximised and minimised flags, resizability and screen work area in the
 * library's rectangle form. The library reads a stored position against that state and turns it
 * into a plan, which the restore routine applies before optionally showing the window. Saving
 * writes the same snapshot.
 */
#include "support/qt/windowplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

// QRect's right() and bottom() are inclusive, so the edges are built from the width and height
// instead; QRect(10, 20, 100, 50) becomes {10, 20, 110, 70}.
VendrakRect toRect(const QRect& rect) {
  return VendrakRect{rect.left(), rect.top(), rect.left() + rect.width(),
                     rect.top() + rect.height()};
}

// A window counts as fixed-size when its minimum and maximum sizes match or it carries the
// fixed-size dialog hint.
bool isSizable(const QWidget* window) {
  return window->minimumSize() != window->maximumSize() &&
         !(window->windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
}

// A window not yet placed on a screen uses the primary one; with no screen at all, the work area
// is an empty QRect.
QRect workArea(const QWidget* window) {
  QScreen* screen = window->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

}  // namespace

VendrakWindowState Vendrak_GetWindowState(const QWidget* window) {
  VendrakWindowState state;
  state.workArea = toRect(workArea(window));
  state.current = toRect(window->geometry());
  state.maximized = window->isMaximized();
  state.minimized = window->isMinimized();
  // While maximised or minimised, the normal geometry is the rectangle the window returns to; when
  // Qt holds no valid one, the current geometry stands in.
  const QRect normal = window->normalGeometry();
  state.normal =
      (state.maximized || state.minimized) && normal.isValid() ? toRect(normal) : state.current;
  state.sizable = isSizable(window);
  return state;
}

bool Vendrak_RestoreWindowPosition(QWidget* window, const char* name, double widthScale,
                                   double heightScale, bool show, const char* group) {
  if (window == nullptr) return false;
  const VendrakWindowState state = Vendrak_GetWindowState(window);
  const VendrakStoredPosition stored = Vendrak_ReadWindowPosition(name, group, state);
  const VendrakRestorePlan plan = Vendrak_PlanWindowRestore(state, stored, widthScale, heightScale);
  if (plan.rect) {
    window->setGeometry(plan.rect->left, plan.rect->top, plan.rect->width(), plan.rect->height());
  }
  if (show) window->show();
  // A stored place makes the answer "maximise?"; without one, the answer is whether the plan
  // resized the window.
  const bool storedPlace =
      stored.left != VENDRAK_NO_STORED_EDGE && stored.top != VENDRAK_NO_STORED_EDGE;
  return storedPlace ? plan.maximize : plan.rect.has_value();
}

bool Vendrak_RestoreWindowPositionShown(QWidget* window, const char* name, double widthScale,
                                        double heightScale, const char* group) {
  return Vendrak_RestoreWindowPosition(window, name, widthScale, heightScale, true, group);
}

void Vendrak_SaveWindowPosition(const QWidget* window, const char* name, const char* group) {
  if (window != nullptr) Vendrak_WriteWindowPosition(name, group, Vendrak_GetWindowState(window));
}
