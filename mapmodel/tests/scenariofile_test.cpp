// The scenario data file: its records, the name conversions and damaged files.
#include "mapmodel/scenariofile.h"
#include "mapmodel/scenarioscript.h"
#include "mapmodel/textfield.h"
#include "platform/os/bytes.h"
#include "testsupport/mapfixture.h"
#include "testsupport/messagebox_fake.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using maptest::MapFixture;

// The catalogue has three units and two buildings, and "shared" appears in both lists. The
// name-conversion test expects the unit's "Units Shared" for it.
struct ScenarioFixture : MapFixture {
  ScenarioFixture() {
    gameData.units = {{"objects3d\\armtank.3do", "Tanks", "Arm Tank", {}},
                      {"objects3d\\corak.3do", "Kbots", "Cor AK", {}},
                      // The same object name as a building: the unit's display name wins.
                      {"objects3d\\shared.3do", "Units", "Shared", {}}};
    gameData.buildings = {{"objects3d\\armlab.3do", "Labs", "Arm Lab", {}},
                          {"objects3d\\shared.3do", "Buildings", "Shared", {}}};
    EXPECT_TRUE(map->New(64, 64));
  }
  // Each call builds a new ScenarioFile from the fixture's map and catalogue. Tests that change
  // gameData between reads use a new one each time.
  ScenarioFile File() { return ScenarioFile(map.get(), &gameData); }
  // Returns the exact bytes stored under the path, so a test can compare whole file images.
  std::vector<uint8_t> WriteAndRead(const char* path) {
    EXPECT_TRUE(File().Write(path));
    return app.readBytes(path);
  }
};

// Only the name, x, z and player are set. All other fields keep PlacedUnit's defaults.
PlacedUnit Unit(const char* name, int32_t x, int32_t z, int32_t player) {
  PlacedUnit unit;
  CopyField(unit.unitName, name);
  unit.x = x;
  unit.z = z;
  unit.player = player;
  return unit;
}

void SetKey(ScriptClause& clause, int k, const char* text) {
  CopyField(clause.keys[k], text);
}

// A file image built record by record, for damaged and hostile files.
struct Image {
  std::vector<uint8_t> bytes;
  // The writer appends to bytes, which is declared before it and so is built first.
  os::ByteWriter out{bytes};

  Image& Version(float v = 1.0f) {
    out.f32le(v);
    return *this;
  }
  Image& Int(int32_t v) {
    out.i32le(v);
    return *this;
  }
  // Text longer than the field is cut. Shorter text is padded with zeros, so "gate" gives four
  // bytes and size - 4 zeros. Text exactly filling the field ends with no zero byte, which the
  // damaged-file test relies on.
  Image& Name(std::string_view text, size_t size = ScenarioFile::kNameSize) {
    const size_t n = std::min(text.size(), size);
    out.bytes(text.data(), n);
    out.zeros(size - n);
    return *this;
  }
  // A unit record is an object name, an empty unique name, then 14 ints. All of them are 1 except
  // the fourth, which carries the player.
  Image& Unit(std::string_view name, int32_t player) {
    Name(name).Name("");
    for (int i = 0; i < 14; ++i) Int(i == 3 ? player : 1);
    return *this;
  }
  // A clause is its type id and five key fields of kKeySize bytes each. Only key 0 gets text.
  Image& Clause(int32_t type, std::string_view key0 = "") {
    Int(type).Name(key0, ScriptClause::kKeySize);
    out.zeros(4 * ScriptClause::kKeySize);
    return *this;
  }
};

TEST(ScenarioFile, AnEmptyScenarioIs56Bytes) {
  ScenarioFixture f;
  Image expected;
  // Counts of zero default records and zero units, then nine player lists. Each list has a zero
  // rule count, followed by a zero trigger count: 4 + 4 + 4 + 4 + 9 × 4 + 4 = 56 bytes.
  expected.Version().Int(0).Int(0).Int(9);
  for (int i = 0; i < 9; ++i) expected.Int(0);
  expected.Int(0);
  EXPECT_EQ(f.WriteAndRead("empty.lrd"), expected.bytes);
  EXPECT_EQ(expected.bytes.size(), 56u);
}

TEST(ScenarioFile, EverythingReadsBackAndWritesAgainByteForByte) {
  ScenarioFixture f;
  // Only the Cor AK entry differs from its defaults, so the file holds one default record, keyed
  // by "corak".
  f.gameData.units[1].defaults.armor = 80;
  PlacedUnit tank = Unit("armtank", 12, 34, 3);
  CopyField(tank.uniqueName, "Leader");
  tank.y = 9;
  tank.health = 50;
  tank.armor = 60;
  tank.weapon = 70;
  tank.angle = 45;
  tank.veteran = 4;
  tank.footprintX = 2;
  tank.footprintZ = 3;
  f.map->Units().push_back(tank);
  f.map->Units().push_back(Unit("armlab", 40, 40, 7));

  theScenarioScript.AddRule(0);
  theScenarioScript.AddCondition(0, 0, 5);  // I killed more than <value> <unit type>
  ScriptClause& killed = theScenarioScript.rules[0][0].conditions[0];
  SetKey(killed, 0, "5");
  SetKey(killed, 1, "Kbots Cor AK");
  theScenarioScript.AddAction(0, 0, 7);  // type id 21
  theScenarioScript.AddRule(8);
  theScenarioScript.AddCondition(8, 0, 15);
  // The lowercase key still finds the lab, and it reads back as "Labs Arm Lab".
  SetKey(theScenarioScript.rules[8][0].conditions[0], 1, "labs arm lab");  // any case
  SetKey(theScenarioScript.rules[8][0].conditions[0], 2, "North gate");
  theScenarioScript.AddAction(8, 0, 17);
  SetKey(theScenarioScript.rules[8][0].actions[0], 0, "Player 3");
  SetKey(theScenarioScript.rules[8][0].actions[0], 1, "Any Unit");
  theScenarioScript.AddTrigger("North gate", 1, 2, 30, 40);
  theScenarioScript.AddTrigger("South", -5, 0, 7, 8);

  const std::vector<uint8_t> written = f.WriteAndRead("scenario.lrd");
  // One default record (the unit with armor 80) and keys stored as object names.
  os::ByteReader in(written);
  // Skips the version float. Then comes the default count, the name field of 256 bytes, and health
  // and armor.
  in.skip(4);
  EXPECT_EQ(in.i32le(), 1);
  EXPECT_EQ(in.fixedString(256), "corak");
  EXPECT_EQ(in.i32le(), 100);
  EXPECT_EQ(in.i32le(), 80);
  const std::string bytes(written.begin(), written.end());
  // The trailing zero in each search shows the key field holds exactly the object name. The
  // display text "Cor AK" never reaches the file.
  EXPECT_NE(bytes.find(std::string("corak\0", 6)), std::string::npos);
  EXPECT_NE(bytes.find(std::string("armlab\0", 7)), std::string::npos);
  EXPECT_EQ(bytes.find("Cor AK"), std::string::npos);

  f.map->Clear();
  // Tank has no record in the file, so the reader must return its defaults to UnitDefaults{}. Cor
  // AK's defaults are cleared so their values can only come from the file.
  f.gameData.units[0].defaults.health = 10;  // reset by the reader
  f.gameData.units[1].defaults = {};
  f.File().Read("scenario.lrd");

  EXPECT_EQ(f.gameData.units[0].defaults, UnitDefaults{});
  EXPECT_EQ(f.gameData.units[1].defaults, (UnitDefaults{100, 80, 100, 0}));
  const auto& units = f.map->Units();
  ASSERT_EQ(units.size(), 2u);
  EXPECT_STREQ(units[0].unitName, "armtank");
  EXPECT_STREQ(units[0].uniqueName, "Leader");
  const int32_t fields[] = {units[0].x,          units[0].y,         units[0].z,
                            units[0].player,     units[0].health,    units[0].armor,
                            units[0].weapon,     units[0].angle,     units[0].veteran,
                            units[0].footprintX, units[0].footprintZ};
  const int32_t expected[] = {12, 9, 34, 3, 50, 60, 70, 45, 4, 2, 3};
  EXPECT_TRUE(std::equal(std::begin(fields), std::end(fields), std::begin(expected)));
  EXPECT_EQ(units[1].player, 7);

  // The file holds only the type id and keys, so the text is rebuilt from the vocabulary on
  // reading.
  const ScriptClause& readKilled = theScenarioScript.rules[0][0].conditions[0];
  EXPECT_EQ(readKilled.type, 5);
  EXPECT_STREQ(readKilled.text, "I killed more than <%s> <%s>");
  EXPECT_STREQ(readKilled.keys[0], "5");
  EXPECT_STREQ(readKilled.keys[1], "Kbots Cor AK");
  EXPECT_STREQ(readKilled.keys[2], "");
  const ScriptClause& victory = theScenarioScript.rules[0][0].actions[0];
  EXPECT_EQ(victory.type, 21);
  EXPECT_STREQ(victory.text, "Victory for me and all of my teammates");
  EXPECT_STREQ(theScenarioScript.rules[8][0].conditions[0].keys[1], "Labs Arm Lab");
  EXPECT_STREQ(theScenarioScript.rules[8][0].actions[0].keys[0], "Player 3");
  EXPECT_STREQ(theScenarioScript.rules[8][0].actions[0].keys[1], "Any Unit");
  // Rules were added only to lists 0 and 8.
  for (int p = 1; p < 8; ++p) EXPECT_TRUE(theScenarioScript.rules[size_t(p)].empty());
  ASSERT_EQ(theScenarioScript.triggers.size(), 2u);
  EXPECT_STREQ(theScenarioScript.triggers[1].name, "South");
  EXPECT_EQ(theScenarioScript.triggers[1].left, -5);
  EXPECT_EQ(theScenarioScript.triggers[0].bottom, 40);

  // Writing what was read gives the same bytes as the first write.
  EXPECT_EQ(f.WriteAndRead("again.lrd"), written);
}

TEST(ScenarioFile, ABadVersionOrNoMapReadsNothing) {
  ScenarioFixture f;
  Image other;
  // Version 2.0, with a unit behind it that must not be read.
  other.Version(2.0f).Int(0).Int(1).Unit("armtank", 0);
  f.app.writeBytes("v2.lrd", other.bytes);
  f.gameData.units[0].defaults.armor = 5;
  testsupport::ScopedMessageBoxes boxes;
  f.File().Read("v2.lrd");
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.shown()[0].text,
            "The version of LRD file that accompanies this map cannot be converted.  Sorry.");
  EXPECT_EQ(boxes.shown()[0].caption, "Bad Version of LRD file");
  EXPECT_TRUE(f.map->Units().empty());
  // The refused file leaves both the map and the catalogue defaults as they were.
  EXPECT_EQ(f.gameData.units[0].defaults.armor, 5);

  // A file with no map shows an error when read and refuses to write.
  ScenarioFile noMap(nullptr, &f.gameData);
  noMap.Read("v2.lrd");
  ASSERT_EQ(boxes.count(), 2u);
  EXPECT_EQ(boxes.shown()[1].text, "Could not get map pointer for LRD load!");
  EXPECT_EQ(boxes.shown()[1].caption, "Error");
  EXPECT_FALSE(noMap.Write("nomap.lrd"));

  // A missing file adds no message box.
  f.File().Read("missing.lrd");  // silent
  EXPECT_EQ(boxes.count(), 2u);
  EXPECT_FALSE(f.File().Write("no folder\\x.lrd"));
}

TEST(ScenarioFile, DamagedFilesReadOnlyTheirCompleteRecords) {
  ScenarioFixture f;
  testsupport::ScopedMessageBoxes boxes;
  // The map is cleared before each image, so the unit counts belong to that image alone.
  const auto read = [&](const Image& image) {
    f.map->Clear();
    f.File().ReadImage(image.bytes);
  };

  // Negative counts count nothing.
  read(Image().Version().Int(-1).Int(-5).Int(-9).Int(-2));
  EXPECT_TRUE(f.map->Units().empty());

  // Huge counts stop at the last complete record, reserving nothing ahead.
  Image huge;
  // The first default record (a name and four ints) is complete and is applied. The second stops
  // after its name field.
  huge.Version().Int(INT32_MAX).Name("armtank").Int(1).Int(2).Int(3).Int(4).Name("half");
  read(huge);
  EXPECT_EQ(f.gameData.units[0].defaults, (UnitDefaults{1, 2, 3, 4}));
  Image units;
  // One complete unit is read, then a name with nothing after it ends the list.
  units.Version().Int(0).Int(INT32_MAX).Unit("armtank", 2).Name("cut short");
  read(units);
  EXPECT_EQ(f.map->Units().size(), 1u);

  // Players are clamped into 0-7; names that are not plain never build a model path;
  // a name filling its field is cut to end inside it.
  const std::string full(ScenarioFile::kNameSize, 'n');
  Image odd;
  odd.Version().Int(0).Int(6);
  // Player 99 becomes 7 and -3 becomes 0. The "..", backslash and slash names are not placed. The
  // full-width name keeps its first 255 characters.
  odd.Unit("high", 99).Unit("low", -3).Unit("..", 0).Unit("a\\b", 0).Unit("c/d", 0).Unit(full, 1);
  read(odd);
  ASSERT_EQ(f.map->Units().size(), 3u);
  EXPECT_EQ(f.map->Units()[0].player, 7);
  EXPECT_EQ(f.map->Units()[1].player, 0);
  EXPECT_EQ(std::string(f.map->Units()[2].unitName), full.substr(0, 255));

  // Lists past the ninth are read and dropped; unknown type ids stay; keys filling
  // their field are cut to 63 characters.
  const std::string key(ScriptClause::kKeySize, 'k');
  Image lists;
  // Each of the eleven lists holds one rule, with a condition count and clause followed by an
  // action count and clause.
  lists.Version().Int(0).Int(0).Int(11);
  for (int k = 0; k < 11; ++k) {
    lists.Int(1).Int(1).Clause(k == 4 ? 77 : 0, key).Int(1).Clause(k == 10 ? 99 : 5);
  }
  // A trigger record: count 1, then a name field and four ints.
  lists.Int(1).Name("gate").Int(1).Int(2).Int(3).Int(4);
  read(lists);
  // Lists 9 and 10 are read past and dropped, so the trigger after them is still found.
  for (int k = 0; k < 9; ++k) ASSERT_EQ(theScenarioScript.rules[size_t(k)].size(), 1u) << k;
  const ScriptClause& unknown = theScenarioScript.rules[4][0].conditions[0];
  EXPECT_EQ(unknown.type, 77);
  EXPECT_STREQ(unknown.text, "");
  EXPECT_EQ(std::string(unknown.keys[0]), key.substr(0, 63));
  ASSERT_EQ(theScenarioScript.triggers.size(), 1u);
  EXPECT_STREQ(theScenarioScript.triggers[0].name, "gate");

  // A rule cut short is dropped with everything after it.
  Image cut;
  // In list 0, the first of three rules has no clauses and is kept. The second claims INT32_MAX
  // conditions and is dropped, along with the triggers.
  cut.Version().Int(0).Int(0).Int(9).Int(3).Int(0).Int(0).Int(INT32_MAX).Clause(1);
  read(cut);
  EXPECT_EQ(theScenarioScript.rules[0].size(), 1u);
  EXPECT_TRUE(theScenarioScript.triggers.empty());
  // None of the damaged images brings up a message box.
  EXPECT_EQ(boxes.count(), 0u);
}

TEST(ScenarioFile, UnknownTypeIdsAreWrittenBackAsTheyCame) {
  ScenarioFixture f;
  Image image;
  // Condition type 40 and action type -7 are not in the vocabulary. Lists 1 to 8 and the trigger
  // list are empty.
  image.Version().Int(0).Int(0).Int(9).Int(1).Int(1).Clause(40, "x").Int(1).Clause(-7);
  for (int k = 1; k < 9; ++k) image.Int(0);
  image.Int(0);
  f.File().ReadImage(image.bytes);
  EXPECT_EQ(f.WriteAndRead("unknown.lrd"), image.bytes);
}

TEST(ScenarioFile, NamesConvertThroughTheCatalogue) {
  ScenarioFixture f;
  const ScenarioFile file = f.File();
  // A catalogue "Category Name" key matches in any letter case and becomes the object name. Keys
  // naming no entry, such as "Any Unit", pass through unchanged.
  const std::pair<const char*, const char*> toFile[] = {
      {"Tanks Arm Tank", "armtank"}, {"KBOTS cor ak", "corak"}, {"Labs Arm Lab", "armlab"},
      {"Any Unit", "Any Unit"},      {"Player 3", "Player 3"},  {"", ""}};
  for (const auto& [key, expected] : toFile) {
    char out[ScriptClause::kKeySize] = {};
    file.ToFileName(out, key);
    EXPECT_STREQ(out, expected) << key;
  }
  const std::pair<const char*, const char*> toDisplay[] = {
      {"ARMTANK", "Tanks Arm Tank"}, {"armlab", "Labs Arm Lab"}, {"shared", "Units Shared"}};
  for (const auto& [key, expected] : toDisplay) {
    char out[ScriptClause::kKeySize] = {};
    CopyField(out, key);
    // The same buffer serves as input and output.
    file.ToDisplayName(out, out);  // in place
    EXPECT_STREQ(out, expected) << key;
  }
  char out[ScriptClause::kKeySize];
  // A 100-character key that matches nothing keeps its first 63 characters.
  file.ToFileName(out, std::string(100, 'z'));
  EXPECT_EQ(std::string(out), std::string(63, 'z'));
  // Only the folder and the last extension are removed, so the inner dot stays. A bare name comes
  // back as it is.
  EXPECT_EQ(ObjectNameOf("objects3d\\arm.tank.3do"), "arm.tank");
  EXPECT_EQ(ObjectNameOf("armtank"), "armtank");
}

}  // namespace
