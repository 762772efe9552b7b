#include "platform/os/qt/qttext.h"

#include <gtest/gtest.h>

#include <string>

namespace os::qt {
namespace {

// Names on the disk are UTF-8 and the game's own texts Latin-1: each shows as
// written. Where its letters alone tell its bytes, a text read back without them
// still gets them.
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
      {"an overlong form is not UTF-8", "\xC0\xAF", QString::fromUtf8(u8"À¯")},
      {"a surrogate is not UTF-8", "\xED\xA0\x80", QString::fromUtf8(u8"í\u00A0\u0080")},
      {"nothing beyond U+10FFFF", "\xF4\x90\x80\x80", QString::fromUtf8(u8"ô\u0090\u0080\u0080")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.shown, toQt(c.bytes)) << c.what;
    EXPECT_EQ(c.bytes, fromQt(toQt(c.bytes))) << c.what;
  }
}

// The same letters show from UTF-8 and from Latin-1, and a Latin-1 text may happen to
// be valid UTF-8: only the bytes a text was shown from say which bytes it is.
TEST(QtText, TextShownFromBytesComesBackAsThoseBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    QString shown;
  };
  const Case cases[] = {
      {"UTF-8 letters at or below U+00FF", "W\xC3\xBCste", QString::fromUtf8(u8"Wüste")},
      {"more of them",
       "D\xC3\xA9"
       "fense",
       QString::fromUtf8(u8"Défense")},
      {"the same letters in Latin-1", "W\xFCste", QString::fromUtf8(u8"Wüste")},
      {"Latin-1 that reads as UTF-8",
       "N\xC2\xBA"
       "1",
       QString::fromUtf8(u8"Nº1")},
      {"UTF-8 beyond Latin-1", "\xD0\x9C\xD0\xB8\xD1\x80", QString::fromUtf8(u8"Мир")},
      {"a byte-order mark", "\xEF\xBB\xBFx", QChar(0xFEFF) + QString("x")},
      {"nothing", "", QString()},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.shown, toQt(c.bytes)) << c.what;
    EXPECT_EQ(c.bytes, fromQt(toQt(c.bytes), c.bytes)) << c.what;
  }
}

// A text the user changed keeps the encoding it was shown from, so a UTF-8 name stays
// UTF-8 and one of the game's Latin-1 texts stays Latin-1 while it can; ASCII says
// nothing of the encoding and leaves the choice to the typed text.
TEST(QtText, ChangedTextKeepsTheEncodingItWasShownFrom) {
  struct Case {
    const char* what;
    std::string shownFrom;
    QString typed;
    std::string stored;
  };
  const Case cases[] = {
      {"UTF-8 stays UTF-8", "W\xC3\xBCste", QString::fromUtf8(u8"Wüsten"), "W\xC3\xBCsten"},
      {"Latin-1 that reads as UTF-8 was shown as UTF-8",
       "N\xC2\xBA"
       "1",
       QString::fromUtf8(u8"Nº12"),
       "N\xC2\xBA"
       "12"},
      {"Latin-1 stays Latin-1",
       "D\xE9"
       "fense",
       QString::fromUtf8(u8"Défenses"),
       "D\xE9"
       "fenses"},
      {"a letter Latin-1 lacks takes UTF-8",
       "D\xE9"
       "fense",
       QString::fromUtf8(u8"Défense Мир"),
       "D\xC3\xA9"
       "fense \xD0\x9C\xD0\xB8\xD1\x80"},
      {"ASCII leaves it to the letters", "Base", QString::fromUtf8(u8"Bäse"), "B\xE4se"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.stored, fromQt(c.typed, c.shownFrom)) << c.what;
    EXPECT_EQ(c.typed, toQt(fromQt(c.typed, c.shownFrom))) << c.what;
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
