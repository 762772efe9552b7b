#pragma once
// The library's dialogs as windows of the program's window layer: each template
// becomes a registered dialog (its dialog units measured in its own font) and
// each dialog hands its messages to the library's dialog procedure. Modal ones
// go through the window layer's modal hook, so tests play the user.
//
// Dialogs live on the GUI thread. A modal dialog asked for from another thread
// is handed to the GUI thread and the caller waits for its result; without an
// application object none can be made.

#include "support/dialogtemplates.h"

namespace vendrak::qt {

VendrakDialogBackend& dialogBackend();

}  // namespace vendrak::qt
