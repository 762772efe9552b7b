#include "platform/afx/controltext.h"

#include "platform/os/qt/qttext.h"

#include <QByteArray>
#include <QObject>

namespace afx {

QVariant TextBytes(std::string_view bytes) {
  return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

std::string TextOf(const QString& shown, const QVariant& kept) {
  // Nothing kept (text set through Qt itself) reads as a text typed into a new field.
  const QByteArray bytes = kept.toByteArray();
  return os::qt::fromQt(shown, std::string_view(bytes.constData(), size_t(bytes.size())));
}

QString ShowText(QObject* holder, const char* property, std::string_view bytes) {
  holder->setProperty(property, TextBytes(bytes));
  return os::qt::toQt(bytes);
}

std::string ShownText(const QObject* holder, const char* property, const QString& shown) {
  return TextOf(shown, holder->property(property));
}

}  // namespace afx
