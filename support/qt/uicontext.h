#pragma once
// The support library's user interface on Qt: its dialogs as Qt windows, and
// its user-interface context on the GUI thread (widgets exist only there), where
// the status windows live and threaded asserts are answered.
//
// A program calls Vendrak_UseQtUserInterface once its QApplication exists and
// before Vendrak_InitLibrary; start-up then starts the context (unless
// INIT_NO_UI_THREAD), which makes the performance window (shown with
// "-performancestatus") and, with "-memorystatus", the memory status window.

void Vendrak_UseQtUserInterface();
