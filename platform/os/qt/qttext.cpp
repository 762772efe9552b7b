#include "platform/os/qt/qttext.h"

#include "platform/os/text.h"

#include <QStringDecoder>

#include <algorithm>

namespace os::qt {

namespace {

std::string utf8Of(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), size_t(bytes.size()));
}

bool beyondAscii(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

}  // namespace

QString toQt(std::string_view text) {
  // One test of validity for the whole system, so a field cut to its size (which
  // asks the same question) shows as the text it was cut from.
  if (!os::isUtf8(text)) return QString::fromLatin1(text.data(), qsizetype(text.size()));
  // A leading byte-order mark is part of the text, not a note to the decoder.
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                  QStringConverter::Flag::ConvertInitialBom);
  return utf8(QByteArrayView(text.data(), qsizetype(text.size())));
}

std::string fromQt(const QString& text, std::string_view shownFrom) {
  if (toQt(shownFrom) == text) return std::string(shownFrom);
  if (beyondAscii(shownFrom) && os::isUtf8(shownFrom)) return utf8Of(text);
  return fromQt(text);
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
