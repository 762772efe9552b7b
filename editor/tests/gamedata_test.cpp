// Start-up's game data: the archives mounted from the program's folder and the
// world and side palettes read from them, against the demo data set.
#include "editor/dataarchives.h"
#include "editor/palettetables.h"
#include "testsupport/files.h"
#include "testsupport/scratchapp.h"
#include "testsupport/tempfolder.h"
#include "tools/demodata/demoset.h"
#include "tools/demodata/demowriter.h"
#include "tools/demodata/palettes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(DataArchivesTest, AFolderWithoutArchivesMountsNothing) {
  testsupport::ScratchApp app;
  testsupport::writeText(app.folder / "data" / "readme.txt", "no archives here");
  std::filesystem::create_directories(app.folder / "data" / "old.ufo");
  EXPECT_EQ(MountDataArchives((app.folder / "data").string()), 0);
}

TEST(DataArchivesTest, TheDemoDataMountsAndGivesEachWorldAndSideItsPalettes) {
  testsupport::ScratchApp app;
  const std::filesystem::path data = app.folder / "landrith";
  ASSERT_TRUE(demodata::WriteDemoData(data.string(), demodata::DemoSize::Small));
  EXPECT_EQ(MountDataArchives(data.string()), 2) << "the core and the add-on archive";
  EXPECT_EQ(std::filesystem::current_path(), data);
  // Nothing on the disk but the archives: the palettes come out of them.
  PaletteTables tables;
  tables.LoadWorlds();

  const demodata::DemoSet set = demodata::MakeDemoSet(demodata::DemoSize::Small);
  for (const demodata::WorldSpec& world : set.worlds) {
    const NamedPaletteRGBA* features = tables.FindWorldFeaturePaletteRGBA(world.name);
    EXPECT_EQ(features != nullptr, world.hasFeaturePalette) << world.name;
    EXPECT_EQ(tables.FindWorldPalette(world.name) != nullptr,
              world.hasFeaturePalette && world.hasPalette)
        << world.name;
    if (!features) continue;
    const NamedPalette16* sixteen = tables.FindWorldFeaturePalette(world.name);
    ASSERT_NE(sixteen, nullptr);
    for (int i : {0, 17, 255}) {
      const uint8_t* c = &features->colors[i * 4];
      EXPECT_EQ(sixteen->colors[i], ((c[0] & 0xF8) << 7) | ((c[1] & 0xF8) << 2) | (c[2] >> 3));
    }
  }
  for (const demodata::SideSpec& side : set.sides) {
    EXPECT_EQ(tables.FindSidePaletteRGBA(side.name) != nullptr, side.read) << side.name;
    EXPECT_EQ(tables.FindSidePalette(side.prefix) != nullptr, side.read) << side.prefix;
  }
  const std::string& first = set.worlds.front().name;
  std::string upper = first;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_NE(tables.FindWorldFeaturePalette(upper), nullptr) << "letter case does not matter";
  EXPECT_EQ(tables.FindWorldFeaturePalette(first.substr(0, 2)), nullptr) << "a prefix is no name";
}

TEST(DataArchivesTest, SidesAreReadUpToTheirCountAndUntilOneLacksItsPalette) {
  testsupport::ScratchApp app;
  ASSERT_TRUE(demodata::WritePalettePcx("arm", demodata::SidePalette({200, 0, 0})));
  ASSERT_TRUE(demodata::WritePalettePcx("core", demodata::SidePalette({0, 0, 200})));
  struct Case {
    std::string sidedata;
    std::vector<std::string> found, missing;
  };
  const std::vector<Case> cases{
      {"[SIDE0] { name=Arm; nameprefix=AR; palette=arm.pal; }\n"
       "[SIDE2] { name=Core; nameprefix=CR; palette=core.pal; }\n",
       {"Arm", "ar"},
       {"Core", "CR"}},
      {"[SIDE0] { name=Lost; nameprefix=LO; palette=none.pal; }\n"
       "[SIDE1] { name=Core; nameprefix=CR; palette=core.pal; }\n",
       {},
       {"Lost", "Core"}},
  };
  for (const Case& c : cases) {
    testsupport::writeText(app.folder / "gamedata" / "sidedata.tdf", c.sidedata);
    PaletteTables tables;
    tables.LoadWorlds();
    for (const std::string& name : c.found)
      EXPECT_NE(tables.FindSidePalette(name), nullptr) << name;
    for (const std::string& name : c.missing)
      EXPECT_EQ(tables.FindSidePaletteRGBA(name), nullptr) << name;
  }
}

}  // namespace
