#pragma once
// Eight-bit text to Qt and back. The system's own texts (unit names, mission
// names, briefings from the game's files) are Latin-1, while file names on this
// system are UTF-8 bytes: a text that is valid UTF-8 is shown as UTF-8, any other
// as Latin-1, so both show as written.

#include <QString>

#include <string>
#include <string_view>

namespace os::qt {

QString toQt(std::string_view text);

// Text the user typed or Qt shows, back in the system's eight bits: Latin-1 when
// every character has a Latin-1 byte and those bytes would show again as the same
// text, else UTF-8. So toQt gives back what it was handed, and a text in the game's
// Latin-1 keeps its bytes through a dialog.
std::string fromQt(const QString& text);

// A file name from Qt (a file dialog, a dropped file): UTF-8, as names are stored.
std::string fileNameFromQt(const QString& name);

}  // namespace os::qt
