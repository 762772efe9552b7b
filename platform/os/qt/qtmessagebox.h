#pragma once
// The Qt back end of the message-box hook. Boxes always run on the GUI thread (the
// thread of the QApplication); a request from another thread is posted there and
// the caller waits for the answer.

namespace os::qt {

// Installs the back end; call once the QApplication exists, on its thread.
void installMessageBoxes();

}  // namespace os::qt
