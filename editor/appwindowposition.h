#pragma once
// The main window's remembered placement under
// "Software\Vendrak Entertainment\<application key>\WindowPositions\<window name>".

class QWidget;

// Applies a stored placement; true when the window should be maximised.
bool RestoreAppWindowPosition(QWidget* window, const char* appKey, const char* windowName,
                              double xScale, double yScale, bool show);
void SaveAppWindowPosition(const QWidget* window, const char* appKey, const char* windowName);
