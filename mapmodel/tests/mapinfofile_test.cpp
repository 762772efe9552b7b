// The map information file, the use-only list and the briefing.
#include "gamefs/tdffile.h"
#include "mapmodel/scenarioscript.h"
#include "mapmodel/textfield.h"
#include "testsupport/gamefsfiles.h"
#include "testsupport/mapfixture.h"
#include "testsupport/messagebox_fake.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using maptest::MapFixture;

// Keeps every byte, CR LF included, so whole files can be compared as text.
std::string TextOf(const std::vector<uint8_t>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// Stores the flag as 1 or 0, the values the use-only list's `allowed` field holds and the tests
// compare against.
UseOnlyEntry Entry(const char* name, bool allowed = true) {
  UseOnlyEntry entry;
  CopyField(entry.unitName, name);
  entry.allowed = allowed ? 1 : 0;
  return entry;
}

TEST(MapInfoFile, WritesTheWholeFileLineByLine) {
  MapFixture f;
  // 64 by 96 map cells give the "size=2 x 3" line, one unit per 32 cells.
  ASSERT_TRUE(f.map->New(2 * 32, 3 * 32));
  CopyField(f.map->Mission().name, "Duel at Dawn");
  CopyField(f.map->Mission().description, "Two players");
  // Player index 1 is written as "StartPos2", and index 4 as "StartPos5": the file counts players
  // from one.
  f.map->SetStartPosition(10, 20, 1);
  f.map->SetStartPosition(30, 40, 4);
  // Without this the header gets no "useonlyunits" line; with it the line names the list after the
  // map file, "duel.tdf".
  f.map->SetUseAllUnits(false);
  // A single rule is enough to make the header say "hasscenario=1".
  theScenarioScript.AddRule(0);
  ASSERT_TRUE(f.map->WriteOta("duel.ota"));
  EXPECT_EQ(TextOf(f.app.readBytes("duel.ota")),
            "[GlobalHeader]\r\n"
            "\t{\r\n"
            "\tCopyright=Copyright (c) Vendrak Entertainment.  All rights reserved.;\r\n"
            "\tmissionname=Duel at Dawn;\r\n"
            "\tmissiondescription=Two players;\r\n"
            "\tzorvane=Greenworld;\r\n"
            "\tnumplayers=2;\r\n"
            "\tsize=2 x 3;\r\n"
            "\tmemory=32 MB;\r\n"
            "\tuseonlyunits=duel.tdf;\r\n"
            "\thasscenario=1;\r\n"
            "\t[Map Data]\r\n"
            "\t\t{\r\n"
            "\t\tType=Network 1;\r\n"
            "\t\taiprofile=DEFAULT;\r\n"
            "\t\t[specials]\r\n"
            "\t\t\t{\r\n"
            "\t\t\t[special0]\r\n"
            "\t\t\t\t{\r\n"
            "\t\t\t\tspecialwhat=StartPos2;\r\n"
            "\t\t\t\tXPos=10;\r\n"
            "\t\t\t\tZPos=20;\r\n"
            "\t\t\t\t}\r\n"
            "\t\t\t[special1]\r\n"
            "\t\t\t\t{\r\n"
            "\t\t\t\tspecialwhat=StartPos5;\r\n"
            "\t\t\t\tXPos=30;\r\n"
            "\t\t\t\tZPos=40;\r\n"
            "\t\t\t\t}\r\n"
            "\t\t\t}\r\n"
            "\t\t}\r\n"
            "\t}\r\n");

  // A new map object, so everything checked below comes from the file alone.
  f.FreshMap();
  ASSERT_TRUE(f.map->ReadOta("duel.ota"));
  EXPECT_STREQ(f.map->Mission().name, "Duel at Dawn");
  EXPECT_STREQ(f.map->Mission().description, "Two players");
  EXPECT_STREQ(f.map->WorldName(), "Greenworld");
  EXPECT_FALSE(f.map->UseAllUnits());
  const auto& starts = f.map->StartPositions();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].player, 2);
  EXPECT_EQ(starts[0].x, 10);
  EXPECT_EQ(starts[0].z, 20);
  // The marker is the fixture's marker for the player's index, one below the number in the file:
  // player 2 gets marker 1.
  EXPECT_EQ(starts[0].marker, maptest::FakeMarker(1));
  EXPECT_EQ(starts[1].player, 5);
  EXPECT_EQ(starts[1].x, 30);
  EXPECT_EQ(starts[1].z, 40);
}

TEST(MapInfoFile, AMapWithoutStartPositionsOrUseOnlyList) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(64, 64));
  ASSERT_TRUE(f.map->WriteOta("plain.ota"));
  const std::string text = TextOf(f.app.readBytes("plain.ota"));
  EXPECT_NE(text.find("\tnumplayers=0;\r\n"), std::string::npos);
  EXPECT_NE(text.find("\thasscenario=0;\r\n"), std::string::npos);
  // With no start positions, the specials section is still written, as an empty block.
  EXPECT_NE(text.find("\t\t[specials]\r\n\t\t\t{\r\n\t\t\t}\r\n"), std::string::npos);
  EXPECT_EQ(text.find("useonlyunits"), std::string::npos);

  f.FreshMap();
  f.map->SetUseAllUnits(false);
  f.map->SetStartPosition(1, 1, 0);
  // Whatever the map held before, the read below sets use-all from the missing "useonlyunits" line
  // and start positions from the empty specials.
  f.map->Clear();
  ASSERT_TRUE(f.map->ReadOta("plain.ota"));
  EXPECT_TRUE(f.map->UseAllUnits());
  EXPECT_TRUE(f.map->StartPositions().empty());
  // Missing: nothing read, nothing changed.
  CopyField(f.map->Mission().name, "kept");
  // A file that is not there returns false before anything in the map is reset.
  EXPECT_FALSE(f.map->ReadOta("missing.ota"));
  EXPECT_STREQ(f.map->Mission().name, "kept");
}

TEST(MapInfoFile, TextsCanNeverBreakTheFilesSyntax) {
  // Each text would end its value early, start a field, or blank the rest of the
  // line or of the file as a comment, were it written as it stands.
  const std::pair<const char*, const char*> cases[] = {
      {"Fort; North=1", "Fort, North-1"},
      {"see http://example.invalid", "see http:\\/example.invalid"},
      {"a /* never closed", "a \\* never closed"},
      {"///", "\\\\/"},
      {"a/b * c */", "a/b * c */"},
  };
  for (const auto& [typed, stored] : cases) {
    MapFixture f;
    ASSERT_TRUE(f.map->New(64, 64));
    CopyField(f.map->Mission().name, typed);
    CopyField(f.map->Mission().description, typed);
    // A start position after the texts shows that nothing in them cut the rest of the file off.
    f.map->SetStartPosition(3, 4, 2);
    ASSERT_TRUE(f.map->WriteOta("texts.ota"));
    const std::string text = TextOf(f.app.readBytes("texts.ota"));
    TdfFile parsed;
    std::string error;
    // The written file must parse as TDF whatever the texts held.
    ASSERT_TRUE(parsed.TryParse(text.data(), int64_t(text.size()), "texts.ota", &error))
        << typed << ": " << error;
    f.FreshMap();
    ASSERT_TRUE(f.map->ReadOta("texts.ota"));
    EXPECT_STREQ(f.map->Mission().name, stored) << typed;
    EXPECT_STREQ(f.map->Mission().description, stored) << typed;
    ASSERT_EQ(f.map->StartPositions().size(), 1u) << typed;
    EXPECT_EQ(f.map->StartPositions()[0].player, 3);
  }
}

// Sections 7, SPECIAL1, special1, 01, -2 and 0, with a player count far above the sections
// present.
TEST(MapInfoFile, StartPositionsComeOnlyFromTheSpecialsPresent) {
  MapFixture f;
  f.app.writeBytes("starts.ota",
                   gamefstest::bytesOf("[GlobalHeader]{numplayers=2147483647;\n"
                                       "[Map Data]{[specials]{\n"
                                       "[special7]{specialwhat=StartPos8;XPos=70;ZPos=71;}\n"
                                       "[SPECIAL1]{specialwhat=StartPos2;XPos=10;ZPos=11;}\n"
                                       "[special1]{specialwhat=StartPos3;XPos=12;ZPos=13;}\n"
                                       "[special01]{specialwhat=StartPos4;XPos=1;ZPos=1;}\n"
                                       "[special-2]{specialwhat=StartPos4;XPos=1;ZPos=1;}\n"
                                       "[special0]{specialwhat=StartPos1;XPos=-5;ZPos=99999;}\n"
                                       "}}}"));
  testsupport::ScopedMessageBoxes boxes;
  // The huge "numplayers" is read without complaint (no message box) because only the sections
  // that exist are looked up.
  ASSERT_TRUE(f.map->ReadOta("starts.ota"));
  // In number order, the first section of each number; other spellings are not read.
  const auto& starts = f.map->StartPositions();
  ASSERT_EQ(starts.size(), 3u);
  // Section 0 first, with its coordinates taken as written: -5 and 99999 are not range-checked.
  EXPECT_EQ(starts[0].player, 1);
  EXPECT_EQ(starts[0].x, -5);
  EXPECT_EQ(starts[0].z, 99999);
  // "SPECIAL1" comes before "special1" and wins, so section names match in any case; "special01"
  // and "special-2" are never read.
  EXPECT_EQ(starts[1].player, 2);
  EXPECT_EQ(starts[1].x, 10);
  EXPECT_EQ(starts[2].player, 8);
  EXPECT_EQ(boxes.count(), 0u);

  // A count below the sections present reads only those below it.
  f.FreshMap();
  f.app.writeBytes("few.ota", gamefstest::bytesOf("[GlobalHeader]{numplayers=1;[Map Data]{"
                                                  "[specials]{[special0]{specialwhat=StartPos6;}"
                                                  "[special1]{specialwhat=StartPos7;}}}}"));
  ASSERT_TRUE(f.map->ReadOta("few.ota"));
  ASSERT_EQ(f.map->StartPositions().size(), 1u);
  // "numplayers=1" stops the read after special0, whose "StartPos6" gives player 6.
  EXPECT_EQ(f.map->StartPositions()[0].player, 6);
}

TEST(MapInfoFile, StartPositionsWithoutAPlayerShowOneMessage) {
  MapFixture f;
  // Five unusable player numbers: none, a wrong word, 0, 9 (above the 8 the previous test accepts)
  // and the smallest int.
  f.app.writeBytes("noplayer.ota",
                   gamefstest::bytesOf("[GlobalHeader]{numplayers=5;[Map Data]{[specials]{"
                                       "[special0]{specialwhat=StartPos;}"
                                       "[special1]{specialwhat=Start;}"
                                       "[special2]{specialwhat=StartPos0;}"
                                       "[special3]{specialwhat=StartPos9;}"
                                       "[special4]{specialwhat=StartPos-2147483648;}}}}"));
  testsupport::ScopedMessageBoxes boxes;
  ASSERT_TRUE(f.map->ReadOta("noplayer.ota"));
  EXPECT_TRUE(f.map->StartPositions().empty());
  // The five bad sections share one message, not one each.
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "Please select a Player before placing start positions");
}

TEST(MapInfoFile, MissingSectionsGiveTheDefaults) {
  MapFixture f;
  f.app.writeBytes("bare.ota", gamefstest::bytesOf("[Other]{missionname=x;}"));
  CopyField(f.map->Mission().name, "before");
  f.map->SetUseAllUnits(false);
  // Without a GlobalHeader the read still succeeds, and resets the name, world, use-all flag and
  // start positions to their defaults rather than keeping the map's values.
  ASSERT_TRUE(f.map->ReadOta("bare.ota"));
  EXPECT_STREQ(f.map->Mission().name, "");
  EXPECT_STREQ(f.map->WorldName(), "");
  EXPECT_TRUE(f.map->UseAllUnits());
  EXPECT_TRUE(f.map->StartPositions().empty());
}

TEST(UseOnlyFile, WritesTheAllowedEntriesAndReadsNamesInAnyCase) {
  MapFixture f;
  const UseOnlyEntry entries[] = {Entry("armtank"), Entry("corbase", false), Entry("armlab")};
  f.map->AddUseOnlyEntries(entries);
  f.map->SetUseAllUnits(false);
  f.map->SetUseOnlyAllowed("corbase", false);
  ASSERT_TRUE(f.map->WriteUseOnly("duel.tdf"));
  // Only allowed entries are written, each as "[name]\t{}" with CR LF; corbase, turned off, is
  // left out.
  EXPECT_EQ(TextOf(f.app.readBytes("duel.tdf")), "[armtank]\t{}\r\n[armlab]\t{}\r\n");

  f.app.writeBytes("other.tdf", gamefstest::bytesOf("[CORBASE]\t{}\r\n[nothere]{}"));
  // Reading matches "CORBASE" in any case and allows it, turns off every entry the file does not
  // name, and ignores "nothing here".
  ASSERT_TRUE(f.map->ReadUseOnly("other.tdf"));
  const auto list = f.map->UseOnly();
  EXPECT_EQ(list[0].allowed, 0);
  EXPECT_EQ(list[1].allowed, 1);
  EXPECT_EQ(list[2].allowed, 0);
  EXPECT_FALSE(f.map->ReadUseOnly("missing.tdf"));
}

TEST(UseOnlyFile, NotWrittenOrReadWhileEveryUnitIsAllowed) {
  MapFixture f;
  const UseOnlyEntry entries[] = {Entry("armtank", false)};
  f.map->AddUseOnlyEntries(entries);
  ASSERT_TRUE(f.map->UseAllUnits());
  // While every unit is allowed, the write reports success without making a file.
  EXPECT_TRUE(f.map->WriteUseOnly("all.tdf"));
  EXPECT_FALSE(std::filesystem::exists(f.app.folder / "all.tdf"));
  f.app.writeBytes("list.tdf", gamefstest::bytesOf("[armtank]{}"));
  // The read also does nothing then: armtank stays off though the file lists it, and even a
  // missing file gives true.
  EXPECT_TRUE(f.map->ReadUseOnly("list.tdf"));
  EXPECT_EQ(f.map->UseOnly()[0].allowed, 0);
  EXPECT_TRUE(f.map->ReadUseOnly("missing.tdf"));
}

TEST(BriefingFile, KeepsLineEndsAndReadsAtMost16383Bytes) {
  MapFixture f;
  std::string full(MissionTexts::kBriefingSize - 1, 'b');
  // CR LF pairs every 100 bytes, to show line ends are written unchanged.
  for (size_t i = 100; i + 1 < full.size(); i += 100) {
    full[i] = '\r';
    full[i + 1] = '\n';
  }
  CopyField(f.map->Mission().briefing, full);
  ASSERT_TRUE(f.map->WriteBriefing("full.txt"));
  EXPECT_EQ(TextOf(f.app.readBytes("full.txt")), full);

  std::string longer(20000, 'x');
  // The CR LF at 16380 lies inside the 16383 bytes kept, so the cut falls after it and line ends
  // survive the read.
  longer.replace(16380, 2, "\r\n");
  f.app.writeBytes("long.txt", gamefstest::bytesOf(longer));
  ASSERT_TRUE(f.map->ReadBriefing("long.txt"));
  EXPECT_EQ(std::string(f.map->Mission().briefing), longer.substr(0, 16383));

  f.app.writeBytes("short.txt", gamefstest::bytesOf("Go.\r\n"));
  ASSERT_TRUE(f.map->ReadBriefing("short.txt"));
  EXPECT_STREQ(f.map->Mission().briefing, "Go.\r\n");
  f.app.writeBytes("empty.txt", {});
  // An empty file is a successful read that leaves the briefing empty.
  ASSERT_TRUE(f.map->ReadBriefing("empty.txt"));
  EXPECT_STREQ(f.map->Mission().briefing, "");
  EXPECT_FALSE(f.map->ReadBriefing("missing.txt"));
}

TEST(MapTextFiles, WritersReportAFileThatCannotBeMade) {
  MapFixture f;
  ASSERT_TRUE(f.map->New(64, 64));
  // Needed so the use-only writer tries to write at all; while every unit is allowed it returns
  // true without a file.
  f.map->SetUseAllUnits(false);
  // The backslash separates folders, so these paths lead into a folder that does not exist.
  EXPECT_FALSE(f.map->WriteOta("no folder\\x.ota"));
  EXPECT_FALSE(f.map->WriteUseOnly("no folder\\x.tdf"));
  EXPECT_FALSE(f.map->WriteBriefing("no folder\\x.txt"));
  // A link planted at the name is replaced, never written through.
  f.app.writeBytes("victim", gamefstest::bytesOf("keep"));
  std::filesystem::create_symlink(f.app.folder / "victim", f.app.folder / "linked.ota");
  // The link is swapped for a regular file; the file it pointed to keeps "keep".
  ASSERT_TRUE(f.map->WriteOta("linked.ota"));
  EXPECT_EQ(TextOf(f.app.readBytes("victim")), "keep");
  EXPECT_FALSE(std::filesystem::is_symlink(f.app.folder / "linked.ota"));
}

}  // namespace
