#include "platform/os/qt/qttext.h"

#include <gtest/gtest.h>

#include <string>

namespace os::qt {
namespace {

// Names on the disk are UTF-8 and the game's own texts Latin-1: each shows as
// written, and what is shown comes back as the bytes it was shown from.
TEST(QtText, UnicodeAndLatin1TextsShowAsWrittenAndComeBackUnchanged) {
  struct Case {
    const char* what;
    std::string bytes;
    QString shown;
  };
  const Case cases[] = {
      {"plain", "duel.zmp", "duel.zmp"},
      {"UTF-8 name",
       "cart\xC3\xA9_\xC3\xBC"
       "ber_\xE6\x97\xA5\xE6\x9C\xAC.zmp",
       QString::fromUtf8(u8"carté_über_日本.zmp")},
      {"Latin-1 text",
       "D\xE9"
       "fense",
       QString::fromUtf8(u8"Défense")},
      {"broken UTF-8", "\xE6\x97", QString::fromUtf8(u8"æ\u0097")},
      {"a byte-order mark is text", "\xEF\xBB\xBFx", QChar(0xFEFF) + QString("x")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.shown, toQt(c.bytes)) << c.what;
    EXPECT_EQ(c.bytes, fromQt(toQt(c.bytes))) << c.what;
  }
}

// Typed text keeps Latin-1 where every character has a byte and the bytes do not
// read as UTF-8; file names are always UTF-8. Either way it shows again as typed.
TEST(QtText, TypedTextComesBackAsTheGameOrTheDiskKeepsIt) {
  struct Case {
    QString typed;
    std::string text;
    std::string fileName;
  };
  const Case cases[] = {
      {QString::fromUtf8(u8"Défense"),
       "D\xE9"
       "fense",
       "D\xC3\xA9"
       "fense"},
      {QString::fromUtf8(u8"日本"), "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
      // As Latin-1 these two read as the UTF-8 of one letter.
      {QString::fromUtf8(u8"Ã©"), "\xC3\x83\xC2\xA9", "\xC3\x83\xC2\xA9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, fromQt(c.typed)) << c.typed.toStdString();
    EXPECT_EQ(c.fileName, fileNameFromQt(c.typed)) << c.typed.toStdString();
    EXPECT_EQ(c.typed, toQt(fromQt(c.typed))) << c.typed.toStdString();
  }
}

}  // namespace
}  // namespace os::qt
