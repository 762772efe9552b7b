// Start-up's game data: the archives mounted from the program's folder and the
// world and side palettes read from them, against the demo data set.
#include "editor/dataarchives.h"
#include "editor/palettetables.h"
#include "gamefs/heapblock.h"
#include "gamefs/qovafilesystem.h"
#include "testsupport/files.h"
#include "testsupport/opencounter.h"
#include "testsupport/scratchapp.h"
#include "testsupport/tempfolder.h"
#include "tools/demodata/demoset.h"
#include "tools/demodata/demowriter.h"
#include "tools/demodata/palettes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

TEST(DataArchivesTest, AFolderWithoutArchivesMountsNothing) {
  testsupport::ScratchApp app;
  testsupport::writeText(app.folder / "data" / "readme.txt", "no archives here");
  std::filesystem::create_directories(app.folder / "data" / "old.ufo");
  EXPECT_EQ(MountDataArchives((app.folder / "data").string()), 0);
}

// Archives on the CD alone are enough to start. The CD's ".qva" archives stay open
// between reads, its ".ufo" archives are opened for each read.
TEST(DataArchivesTest, ArchivesOnTheCdAloneAreMountedAndItsQvaArchivesStayOpen) {
  testsupport::ScratchApp app;
  const std::filesystem::path cd = app.folder / "cd";
  for (const char* name : {"addon", "core"}) {
    // Each source folder is packed into one archive on the scratch CD and then deleted, so
    // afterwards its text file can be found only through the mounted archive.
    testsupport::writeText(app.folder / name / (std::string(name) + ".txt"), name);
    const std::string archive =
        (cd / (std::string(name) + (name[0] == 'a' ? ".ufo" : ".qva"))).string();
    std::filesystem::create_directories(cd);
    ASSERT_EQ(1, QovaFileSystem::Pack((app.folder / name).c_str(), archive.c_str(), nullptr, 0, 0,
                                      nullptr));
    std::filesystem::remove_all(app.folder / name);
  }
  std::filesystem::create_directories(app.folder / "program");
  // The CD location is read from VENDRAK_CDROM, and the program folder is empty, so both archives
  // counted below must come from the CD.
  setenv("VENDRAK_CDROM", cd.c_str(), 1);
  EXPECT_EQ(MountDataArchives((app.folder / "program").string()), 2);
  // The counters are created after mounting, so they count only the opens made by the reads in the
  // loop, not those made by the mount.
  testsupport::OpenCounter ufo((cd / "addon.ufo").string());
  testsupport::OpenCounter qva((cd / "core.qva").string());
  for (int read = 0; read < 2; ++read) {
    for (const char* file : {"addon.txt", "core.txt"}) {
      int32_t size = 0;
      const HeapBytes bytes(static_cast<uint8_t*>(QovaFileSystem::LoadFile(file, &size)));
      EXPECT_TRUE(bytes) << file;
    }
  }
  // Two passes read addon.txt twice, which gives two opens of the ".ufo" archive; the ".qva"
  // archive is read from the handle held since mounting.
  EXPECT_EQ(ufo.take(), 2);
  EXPECT_EQ(qva.take(), 0);
  // The variable is cleared so that later tests in the same process do not mount from this scratch
  // CD.
  unsetenv("VENDRAK_CDROM");
}

TEST(DataArchivesTest, TheDemoDataMountsAndGivesEachWorldAndSideItsPalettes) {
  testsupport::ScratchApp app;
  const std::filesystem::path data = app.folder / "landrith";
  ASSERT_TRUE(demodata::WriteDemoData(data.string(), demodata::DemoSize::Small));
  EXPECT_EQ(MountDataArchives(data.string()), 2) << "the core and the add-on archive";
  // Mounting also makes the data folder the working directory.
  EXPECT_EQ(std::filesystem::current_path(), data);
  // Nothing on the disk but the archives: the palettes come out of them.
  PaletteTables tables;
  tables.LoadWorlds();

  const demodata::DemoSet set = demodata::MakeDemoSet(demodata::DemoSize::Small);
  for (const demodata::WorldRecipe& world : set.worlds) {
    const NamedPaletteRGBA* features = tables.FindWorldFeaturePaletteRGBA(world.name);
    EXPECT_EQ(features != nullptr, world.hasFeaturePalette) << world.name;
    // A world palette is looked up only for worlds that have both a feature palette and a palette
    // of their own.
    EXPECT_EQ(tables.FindWorldPalette(world.name) != nullptr,
              world.hasFeaturePalette && world.hasPalette)
        << world.name;
    if (!features) continue;
    const NamedPalette16* sixteen = tables.FindWorldFeaturePalette(world.name);
    ASSERT_NE(sixteen, nullptr);
    for (int i : {0, 17, 255}) {
      const uint8_t* c = &features->colors[i * 4];
      // The 16-bit colour keeps the top five bits of red, green and blue in bits 10-14, 5-9 and
      // 0-4; for example (255, 255, 255) packs to 0x7C00 | 0x03E0 | 0x1F = 0x7FFF.
      EXPECT_EQ(sixteen->colors[i], ((c[0] & 0xF8) << 7) | ((c[1] & 0xF8) << 2) | (c[2] >> 3));
    }
  }
  for (const demodata::SideRecipe& side : set.sides) {
    EXPECT_EQ(tables.FindSidePaletteRGBA(side.name) != nullptr, side.read) << side.name;
    EXPECT_EQ(tables.FindSidePalette(side.prefix) != nullptr, side.read) << side.prefix;
  }
  const std::string& first = set.worlds.front().name;
  std::string upper = first;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  // The lookup ignores letter case but needs the whole name.
  EXPECT_NE(tables.FindWorldFeaturePalette(upper), nullptr) << "letter case does not matter";
  EXPECT_EQ(tables.FindWorldFeaturePalette(first.substr(0, 2)), nullptr) << "a prefix is no name";
}

TEST(DataArchivesTest, SidesAreReadUpToTheirCountAndUntilOneLacksItsPalette) {
  testsupport::ScratchApp app;
  // Only arm and core palettes are written, so a side naming any other palette file lacks its
  // palette.
  ASSERT_TRUE(demodata::WritePalettePcx("arm", demodata::SidePalette({200, 0, 0})));
  ASSERT_TRUE(demodata::WritePalettePcx("core", demodata::SidePalette({0, 0, 200})));
  struct Case {
    std::string sidedata;
    std::vector<std::string> found, missing;
  };
  // In the first case there is no SIDE1, so reading stops after Arm and Core is never reached;
  // "ar" finds Arm, which shows that prefix lookup ignores case. In the second case SIDE0's
  // palette is absent, so reading stops at once and Core is not read either.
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
    // Every case overwrites the same sidedata.tdf and builds fresh tables, so no case sees sides
    // read by another.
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
