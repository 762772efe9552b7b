#pragma once
// Controls show the system's eight-bit text and keep the bytes it came from beside
// it, so that text the user has not changed reads back as those very bytes and text
// the user changed keeps their encoding (os::qt::fromQt). Widgets keep them as a
// property, the items of lists, combo boxes and trees as item data.

#include <QString>
#include <QVariant>

#include <string>
#include <string_view>

class QObject;

namespace afx {

// The item data role of an item's bytes.
constexpr int kTextBytesRole = Qt::UserRole + 0x100;

// What an item keeps of the bytes it shows.
QVariant TextBytes(std::string_view bytes);
// An item's text back as bytes, from what it shows and what it kept.
std::string TextOf(const QString& shown, const QVariant& kept);

// The text to show for the bytes, which the object keeps under the property's name.
QString ShowText(QObject* holder, const char* property, std::string_view bytes);
// The text the object shows under that property back as bytes.
std::string ShownText(const QObject* holder, const char* property, const QString& shown);

}  // namespace afx
