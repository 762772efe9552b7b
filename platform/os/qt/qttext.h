#pragma once
// Eight-bit text to Qt and back. The system's own texts (unit names, mission names,
// briefings from the game's files) are Latin-1, while file names on this system are
// UTF-8 bytes: a text that is valid UTF-8 is shown as UTF-8, any other as Latin-1, so
// both show as written.
//
// A shown text alone cannot tell which bytes it came from: "Wüste" shows from the
// Latin-1 W\xFCste and from the UTF-8 W\xC3\xBCste alike, and the Latin-1 N\xC2\xBA1
// happens to be valid UTF-8 and shows as "Nº1". So whatever shows a text keeps the
// bytes it showed (the controls do) and reads the text back with them.

#include <QString>

#include <string>
#include <string_view>

namespace os::qt {

QString toQt(std::string_view text);

// A text shown from `shownFrom` read back: exactly those bytes while it is still the
// text they show. Changed by the user, it keeps their encoding: UTF-8 when they were
// UTF-8 with letters beyond ASCII; otherwise (Latin-1, or ASCII, which says nothing)
// as fromQt(text) stores a typed text.
std::string fromQt(const QString& text, std::string_view shownFrom);

// A typed text that was not shown from bytes: Latin-1, the game's own encoding, when
// every character has a Latin-1 byte and those bytes would show again as the same
// text; else UTF-8. Either way toQt shows it again as typed.
std::string fromQt(const QString& text);

// A file name from Qt (a file dialog, a dropped file): UTF-8, as names are stored.
std::string fileNameFromQt(const QString& name);

}  // namespace os::qt
