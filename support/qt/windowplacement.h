#pragma once
// Window positions applied to Qt top-level windows. The group names the
// settings group (the support library's own when null), so the same routine
// serves the library's tool windows and a program's main window.

#include "support/windowplacement.h"

class QWidget;

// The rectangles are the windows' client geometry, saved and restored alike.
VendrakWindowState Vendrak_GetWindowState(const QWidget* window);

// Moves and sizes the window to its stored place, or without one scales its
// current size by the factors; shows it when asked. Returns true when the
// caller should maximise it (stored while maximised), or, without a stored
// place and with a scale other than 1, when the window was resized.
bool Vendrak_RestoreWindowPosition(QWidget* window, const char* name, double widthScale,
                                   double heightScale, bool show, const char* group = nullptr);
bool Vendrak_RestoreWindowPositionShown(QWidget* window, const char* name, double widthScale,
                                        double heightScale, const char* group = nullptr);
void Vendrak_SaveWindowPosition(const QWidget* window, const char* name,
                                const char* group = nullptr);
