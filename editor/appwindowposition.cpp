#include "editor/appwindowposition.h"

#include "support/qt/windowplacement.h"

// The application key is the settings group of the support library's placement
// routine, so the editor's window follows the same rules as the library's own.
bool RestoreAppWindowPosition(QWidget* window, const char* appKey, const char* windowName,
                              double xScale, double yScale, bool show) {
  return Vendrak_RestoreWindowPosition(window, windowName, xScale, yScale, show, appKey);
}

void SaveAppWindowPosition(const QWidget* window, const char* appKey, const char* windowName) {
  Vendrak_SaveWindowPosition(window, windowName, appKey);
}
