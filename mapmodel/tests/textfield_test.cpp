// Text cut to the fixed-size fields of the map's records.
#include "mapmodel/textfield.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A field of eight bytes holds seven and its terminator. A cut that would split a
// character of UTF-8 text drops the whole character; Latin-1 text has a byte a
// character and is cut at the field's size.
TEST(TextField, TextIsCutToTheFieldBetweenCharacters) {
  struct Case {
    const char* what;
    std::string text;
    std::string stored;
  };
  const Case cases[] = {
      {"fits", "seven!!", "seven!!"},
      {"ASCII", "eight!!!", "eight!!"},
      {"a two-byte letter at the cut", "abcdef\xD0\x96", "abcdef"},
      {"two-byte letters", "\xD0\x96\xD0\x96\xD0\x96\xD0\x96", "\xD0\x96\xD0\x96\xD0\x96"},
      {"a three-byte letter across the cut", "abcde\xE6\x97\xA5", "abcde"},
      {"a four-byte letter across the cut", "abcd\xF0\x9F\x98\x80x", "abcd"},
      {"a letter ending at the cut", "abcd\xE6\x97\xA5x", "abcd\xE6\x97\xA5"},
      {"Latin-1", "\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9", "\xE9\xE9\xE9\xE9\xE9\xE9\xE9"},
      // Not UTF-8 as a whole, so these are seven Latin-1 letters.
      {"Latin-1 that looks like UTF-8 at the cut", "\xE9xxxxx\xD0\x96", "\xE9xxxxx\xD0"},
  };
  for (const Case& c : cases) {
    char field[8];
    CopyField(field, c.text);
    EXPECT_EQ(FieldText(field), c.stored) << c.what;
  }
}

}  // namespace
