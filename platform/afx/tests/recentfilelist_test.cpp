// How a recent file shows in the menu: short paths whole, long ones shortened in
// characters, never in bytes, with the file name kept.

#include "platform/afx/recentfilelist.h"

#include <gtest/gtest.h>
#include <QString>

#include <string>

namespace {

TEST(RecentFileMenuTextTest, LongPathsGiveUpTheirFoldersFromTheStartAndKeepTheName) {
  struct Case {
    int number;
    std::string path;
    std::string shown;  // UTF-8
  } cases[] = {
      {1, "/home/ann/Maps/duel.zmp", "&1 /home/ann/Maps/duel.zmp"},
      {4, "/home/ann/games/landrith/data/Maps/a.zmp",
       "&4 /home/ann/games/landrith/data/Maps/a.zmp"},
      {1, "/home/ann/games/landrith/version2/data/Maps/duel.zmp",
       "&1 /.../version2/data/Maps/duel.zmp"},
      {2, "C:\\Games\\Vendrak\\Landrith\\Maps\\Campaign\\duel.zmp",
       "&2 C:\\...\\Landrith\\Maps\\Campaign\\duel.zmp"},
      {1, "/home/ann//Maps/the_battle_of_the_north_hills.zmp",
       "&1 /.../the_battle_of_the_north_hills.zmp"},
      // A name too long for "/.../" before it shows alone, and whole where it fits.
      {1, "/home/ann/Maps/a_long_name_for_a_map_of_the_north.zmp",
       "&1 a_long_name_for_a_map_of_the_north.zmp"},
      // A name longer than the menu allows keeps its start and its end.
      {1, "a_very_long_name_for_a_map_of_the_north_hills.zmp",
       "&1 a_very_long_name_fo...he_north_hills.zmp"},
      {1, "/home/ann/Maps/a_very_long_name_for_a_map_of_the_north_hills.zmp",
       "&1 a_very_long_name_fo...he_north_hills.zmp"},
      {1, "/Maps/\xF0\x9F\x98\x80\xF0\x9F\x98\x80" + std::string(40, 'x') + "\xF0\x9F\x98\x80.zmp",
       "&1 \xF0\x9F\x98\x80\xF0\x9F\x98\x80" + std::string(17, 'x') + "..." + std::string(13, 'x') +
           "\xF0\x9F\x98\x80.zmp"},
      // Characters count, not bytes: 33 characters in 49 bytes fit, and a
      // character beyond 16 bits is one.
      {1, "/home/ann/Карты/дуэль_на_реке.zmp", "&1 /home/ann/Карты/дуэль_на_реке.zmp"},
      {1, "/home/ann/games/landrith/data/Maps/😀.zmp",
       "&1 /home/ann/games/landrith/data/Maps/😀.zmp"},
      {3, "/home/ann/Карты/Кампания/Северные холмы/дуэль.zmp",
       "&3 /.../Кампания/Северные холмы/дуэль.zmp"},
      // Bytes that are not UTF-8 are Latin-1 letters.
      {1, "/home/ann/Maps/carte\xE9.zmp", "&1 /home/ann/Maps/carte\xC3\xA9.zmp"},
      // A name's own ampersand shows as one: doubled, and counted once.
      {2, "/home/ann/Maps/war&peace.zmp", "&2 /home/ann/Maps/war&&peace.zmp"},
      {1, "/home/ann/games/landrith/data/Maps/&.zmp",
       "&1 /home/ann/games/landrith/data/Maps/&&.zmp"},
      {1, "/home/ann/games/landrith/version2/Maps/war&peace.zmp",
       "&1 /.../version2/Maps/war&&peace.zmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(QString::fromUtf8(c.shown.c_str()), RecentFileMenuText(c.number, c.path));
  }
}

}  // namespace
