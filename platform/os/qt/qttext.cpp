#include "platform/os/qt/qttext.h"

#include <QStringDecoder>

#include <algorithm>

namespace os::qt {

namespace {

std::string utf8Of(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), size_t(bytes.size()));
}

}  // namespace

QString toQt(std::string_view text) {
  // A leading byte-order mark is part of the text, not a note to the decoder.
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                  QStringConverter::Flag::ConvertInitialBom);
  const QString decoded = utf8(QByteArrayView(text.data(), qsizetype(text.size())));
  if (!utf8.hasError()) return decoded;
  return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

std::string fromQt(const QString& text) {
  const bool latin1 =
      std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
  if (latin1) {
    const QByteArray bytes = text.toLatin1();
    std::string out(bytes.constData(), size_t(bytes.size()));
    if (toQt(out) == text) return out;
  }
  return utf8Of(text);
}

std::string fileNameFromQt(const QString& name) {
  return utf8Of(name);
}

}  // namespace os::qt
