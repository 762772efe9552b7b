// The item catalogue's reading rules and tree, over small game data written into the
// test's scratch folder.
#include "editor/itemcatalog.h"

#include "gamefs/qovafilesystem.h"
#include "testsupport/files.h"
#include "testsupport/scratchapp.h"
#include "tools/demodata/demoset.h"
#include "tools/demodata/demowriter.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Each test gets a fresh scratch folder and an empty catalogue; the helpers write game files below
// that folder and read the catalogue's flat node list back as the texts the tree would show.
struct CatalogTest : testing::Test {
  testsupport::ScratchApp app;
  ItemCatalog catalog;

  void Write(const std::string& path, const std::string& text) {
    testsupport::writeText(app.folder / path, text);
  }
  void WriteUnit(const std::string& file, const std::string& fields) {
    // Fields are wrapped in a [UNITINFO] section; the cases below show that a unit file with only
    // another section is skipped.
    Write("units/" + file, "[UNITINFO]\n{\n" + fields + "\n}\n");
  }
  std::vector<std::string> ChildTexts(CatalogItem item) const {
    std::vector<std::string> texts;
    for (CatalogItem child : catalog.Node(item).children) texts.push_back(catalog.Node(child).text);
    return texts;
  }
  std::vector<std::string> RootTexts() const {
    std::vector<std::string> texts;
    for (const CatalogNode& node : catalog.Nodes()) {
      // Root items are the nodes without a parent, collected in node-list order, which is the
      // order the roots were added.
      if (node.parent == kNoCatalogItem) texts.push_back(node.text);
    }
    return texts;
  }
  const CatalogUnit* FindUnit(const std::string& name) const {
    // Units and buildings are searched together, so a name found in either list counts as listed.
    for (const auto* list : {&catalog.Units(), &catalog.Buildings()}) {
      for (const CatalogUnit& unit : *list) {
        if (unit.name == name) return &unit;
      }
    }
    return nullptr;
  }
};

// CLASS1 and CLASS2 differ only in letter case, so a case-blind lookup that takes the first
// section gives BIGFOOT 3 by 4, not 9 by 9. CLASS3 sets only footprintx, so its z footprint falls
// back to 1.
const std::string kMoveInfo =
    "[CLASS0] { Name=TANKSH2; footprintx=2; footprintz=2; }\n"
    "[CLASS1] { Name=BigFoot; footprintx=3; footprintz=4; }\n"
    "[CLASS2] { Name=bigfoot; footprintx=9; footprintz=9; }\n"
    "[CLASS3] { Name=Thin; footprintx=5; }\n";

TEST_F(CatalogTest, UnitFilesFollowTheReadingRules) {
  Write("gamedata/moveinfo.tdf", kMoveInfo);
  struct Case {
    std::string file;
    std::string fields;
    const char* listedAs;  // "unit", "building" or nullptr when left out
    int32_t footprintX, footprintZ;
  };
  // An object name this long makes the model path built from it too long for its field, so the
  // unit is left out.
  const std::string longObject(250, 'o');
  // Own keeps both of its footprints; Half and Thin take theirs from the class; an unknown class
  // gives 1 by 1. Hall, a building with bmcode 0 and both footprints, keeps 3 but has its zero x
  // raised to 1. Shed, with no bmcode, is a building. bmcode 2, a too-long object name, an object
  // name climbing out with "..", and a 256-character name each leave the file out.
  const Case cases[] = {
      {"own.fbi", "name=Own; bmcode=1; footprintx=3; footprintz=2; movementclass=BIGFOOT;", "unit",
       3, 2},
      // One footprint value alone is not enough: both come from the class, whose
      // name matches without regard to case, first section first.
      {"half.fbi", "name=Half; bmcode=1; footprintx=2; movementclass=BIGFOOT;", "unit", 3, 4},
      {"thin.fbi", "name=Thin; bmcode=1; movementclass=thin;", "unit", 5, 1},
      {"lost.fbi", "name=Lost; bmcode=1; movementclass=NoSuchClass;", "unit", 1, 1},
      {"hall.fbi", "name=Hall; bmcode=0; footprintx=0; footprintz=3; movementclass=BigFoot;",
       "building", 1, 3},
      {"shed.fbi", "name=Shed;", "building", 1, 1},
      {"odd.fbi", "name=Odd; bmcode=2; footprintx=1; footprintz=1;", nullptr, 0, 0},
      {"far.fbi", "name=Far; bmcode=1; objectname=" + longObject + ";", nullptr, 0, 0},
      {"escape.fbi", "name=Escape; bmcode=1; objectname=..\\..\\secret;", nullptr, 0, 0},
      {"long.fbi", "name=" + std::string(256, 'n') + "; bmcode=1;", nullptr, 0, 0},
  };
  for (const Case& c : cases) WriteUnit(c.file, c.fields);
  // A file without a [UNITINFO] section, an unclosed section, an empty file and a file whose name
  // begins with '.' are all skipped.
  Write("units/noinfo.fbi", "[OTHER] { name=NoInfo; bmcode=1; }\n");
  Write("units/broken.fbi", "[UNITINFO] { name=Broken; bmcode=1;\n");
  Write("units/empty.fbi", "");
  Write("units/.hidden.fbi", "[UNITINFO] { name=Hidden; bmcode=1; }\n");

  catalog.Load("green");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Every case begins with "name=", which is five characters, so the name runs from index 5 up
    // to the first ';'; for example "name=Own; bmcode=1; ..." gives "Own".
    std::string name = c.fields.substr(5, c.fields.find(';') - 5);
    const CatalogUnit* unit = FindUnit(name);
    if (!c.listedAs) {
      EXPECT_EQ(unit, nullptr);
      continue;
    }
    ASSERT_NE(unit, nullptr);
    // Units carry bmcode 1 and buildings bmcode 0, as a missing bmcode is read.
    EXPECT_EQ(unit->bmcode, std::string(c.listedAs) == "unit" ? 1 : 0);
    EXPECT_EQ(unit->footprintX, c.footprintX);
    EXPECT_EQ(unit->footprintZ, c.footprintZ);
  }
  for (const char* name : {"NoInfo", "Broken", "Hidden"}) EXPECT_EQ(FindUnit(name), nullptr);
  // Six of the ten cases are listed; the four rejected ones and the four odd files add nothing.
  EXPECT_EQ(catalog.Units().size() + catalog.Buildings().size(), 6u);
}

TEST_F(CatalogTest, UnitRecordsTakeTheirTextsAndDefaults) {
  // tedname wins over name for the shown name, so the unit shows as "Runner" rather than "Kessari
  // Runner".
  WriteUnit("runner.fbi",
            "objectname=kesrunner; tedname=Runner; name=Kessari Runner; tedclass=Tanks;"
            "description=Fast scout; side=KESSARI; bmcode=1; maxslope=12;"
            "footprintx=2; footprintz=2;");
  // bmcode 0 makes this a building, and it has no tedname, so its name field is shown.
  WriteUnit("plain.fbi", "objectname=plain; name=Plain Name; description=" + std::string(300, 'd') +
                             "; bmcode=0; maxslope=40;");
  catalog.Load("green");

  ASSERT_EQ(catalog.Units().size(), 1u);
  const CatalogUnit& runner = catalog.Units()[0];
  // The model path is "objects3d\" + objectname + ".3do", kept with backslashes.
  EXPECT_EQ(runner.modelPath, "objects3d\\kesrunner.3do");
  EXPECT_EQ(runner.name, "Runner");
  EXPECT_EQ(runner.unitClass, "Tanks");
  EXPECT_EQ(runner.description, "Fast scout");
  EXPECT_EQ(runner.side, "KESSARI");
  EXPECT_EQ(runner.maxSlope, 12);
  // Defaults start equal to a default-built UnitDefaults, and no preview exists until the item is
  // chosen in the view.
  EXPECT_EQ(runner.defaults, UnitDefaults{});
  EXPECT_EQ(runner.previewTexture, nullptr);

  ASSERT_EQ(catalog.Buildings().size(), 1u);
  const CatalogUnit& plain = catalog.Buildings()[0];
  EXPECT_EQ(plain.name, "Plain Name");
  EXPECT_EQ(plain.maxSlope, 40);
  // A description only shows, so it is cut to the field like the game's own.
  EXPECT_EQ(plain.description, std::string(255, 'd'));

  // Messages name a placed unit, known by its object name, as the catalogue shows it.
  EXPECT_EQ(catalog.UnitNameOf("KesRunner"), "Runner");
  // The object name match ignores case ("KesRunner" finds kesrunner); an unknown object name is
  // returned unchanged.
  EXPECT_EQ(catalog.UnitNameOf("plain"), "Plain Name");
  EXPECT_EQ(catalog.UnitNameOf("gone"), "gone");
}

// Without moveinfo.tdf the class cannot supply the missing x footprint, so both fall back to one
// cell and the lone footprintz=3 is dropped.
TEST_F(CatalogTest, WithoutMoveInfoUnitsWithoutBothFootprintsTakeOneCell) {
  WriteUnit("half.fbi", "name=Half; bmcode=1; footprintz=3; movementclass=BigFoot;");
  catalog.Load("green");
  ASSERT_EQ(catalog.Units().size(), 1u);
  EXPECT_EQ(catalog.Units()[0].footprintX, 1);
  EXPECT_EQ(catalog.Units()[0].footprintZ, 1);
}

// Tanks, TANKS and tanks fall into one group shown under its first spelling. Class roots follow
// the three fixed roots, in order of first appearance.
TEST_F(CatalogTest, UnitsAndBuildingsAreGroupedByClassUnderOneRoot) {
  WriteUnit("a.fbi", "name=Alpha; tedclass=Tanks; bmcode=1;");
  WriteUnit("b.fbi", "name=Depot; tedclass=TANKS; bmcode=0;");
  WriteUnit("c.fbi", "name=Gamma; tedclass=tanks; bmcode=1;");
  WriteUnit("d.fbi", "name=Tower; tedclass=Defence; bmcode=0;");
  catalog.Load("green");

  EXPECT_EQ(RootTexts(),
            (std::vector<std::string>{"Map Sections", "Special", "Features", "Tanks", "Defence"}));
  ASSERT_EQ(catalog.UnitClasses().size(), 2u);
  const CatalogClassGroup& tanks = catalog.UnitClasses()[0];
  EXPECT_EQ(ChildTexts(tanks.item), (std::vector<std::string>{"Units", "Buildings"}));
  EXPECT_EQ(ChildTexts(tanks.unitsItem), (std::vector<std::string>{"Alpha", "Gamma"}));
  EXPECT_EQ(ChildTexts(tanks.buildingsItem), (std::vector<std::string>{"Depot"}));
  const CatalogClassGroup& defence = catalog.UnitClasses()[1];
  // Defence has only a building, so it gets no Units child and its units item is kNoCatalogItem.
  EXPECT_EQ(defence.unitsItem, kNoCatalogItem);
  EXPECT_EQ(ChildTexts(defence.item), (std::vector<std::string>{"Buildings"}));

  // A tree item answers for its own record only: a building is never a unit.
  const CatalogItem depot = catalog.Buildings()[0].item;
  EXPECT_EQ(catalog.UnitAt(depot), nullptr);
  EXPECT_EQ(catalog.BuildingAt(depot), &catalog.Buildings()[0]);
  EXPECT_EQ(catalog.UnitAt(catalog.Units()[1].item), &catalog.Units()[1]);
  // A folder item such as Units maps to no record.
  EXPECT_EQ(catalog.UnitAt(tanks.unitsItem), nullptr);
}

TEST_F(CatalogTest, RootsAndSpecialItems) {
  // An empty game folder still gives the three fixed roots and both special items.
  catalog.Load("green");
  EXPECT_EQ(RootTexts(), (std::vector<std::string>{"Map Sections", "Special", "Features"}));
  EXPECT_EQ(ChildTexts(catalog.SpecialItem()),
            (std::vector<std::string>{"Player Start Position", "Trigger"}));
  EXPECT_EQ(catalog.Node(catalog.MapSectionsItem()).image, kCatalogImageFolder);
  EXPECT_EQ(catalog.Node(catalog.MapSectionsItem()).selectedImage, kCatalogImageOpenFolder);
  EXPECT_EQ(catalog.Node(catalog.TriggerItem()).image, kCatalogImageItem);
  EXPECT_EQ(catalog.Node(catalog.StartPositionItem()).kind, CatalogKind::StartPosition);
}

// Only the "all worlds" and "corpses" folders and the loaded world's own folder are read, so the
// blue file is ignored. Those two shared folders set the category whatever the file says, while
// Trees and TREES merge into one category. Far, with a too-long file name, Away, whose object
// climbs with "..", and the unclosed broken.tdf are left out, which leaves four features.
TEST_F(CatalogTest, FeaturesAreListedByCategoryWithTheFoldersImposingTheirs) {
  Write("features/all worlds/rocks.tdf",
        "[Boulder] { world=all; tedname=Big Rock; category=stones; filename=rocks;"
        " seqname=boulder; footprintx=2; footprintz=1; }\n");
  Write("features/corpses/wrecks.tdf",
        "[TankWreck] { world=all; description=Wreck of a tank; category=Trees;"
        " object=tankwreck; footprintx=2; footprintz=2; }\n");
  Write(
      "features/green/trees.tdf",
      "[Oak] { world=green; description=Oak tree; category=Trees; filename=trees; seqname=oak; }\n"
      "[Pine] { world=green; tedname=Pine; category=TREES; filename=trees; seqname=pine; }\n"
      "[Far] { world=green; category=Trees; filename=" +
          std::string(250, 'f') +
          "; }\n"
          "[Away] { world=green; category=Trees; object=../away; }\n");
  Write("features/green/broken.tdf", "[Bad] { world=green;\n");
  Write("features/blue/shrubs.tdf", "[Shrub] { world=blue; category=Bushes; filename=x; }\n");
  catalog.Load("green");

  ASSERT_EQ(catalog.Features().size(), 4u);
  const CatalogFeature& boulder = catalog.Features()[0];
  EXPECT_EQ(boulder.name, "Boulder");
  EXPECT_EQ(boulder.category, "All Worlds");
  EXPECT_EQ(boulder.displayName, "Big Rock");
  // A feature with a filename is drawn from "anims\" + filename + ".gaf" at the given sequence,
  // and it has no model path.
  EXPECT_EQ(boulder.gafPath, "anims\\rocks.gaf");
  EXPECT_EQ(boulder.sequence, "boulder");
  EXPECT_EQ(boulder.modelPath, "");
  EXPECT_FALSE(boulder.isModel);
  EXPECT_EQ(boulder.footprintX, 2);
  EXPECT_EQ(boulder.footprintZ, 1);

  const CatalogFeature& wreck = catalog.Features()[1];
  EXPECT_EQ(wreck.category, "Corpses");
  EXPECT_EQ(wreck.displayName, "Wreck of a tank");
  EXPECT_TRUE(wreck.isModel);
  // A feature with an object is a model at "objects3d\" + object + ".3do", and it has no animation
  // path.
  EXPECT_EQ(wreck.modelPath, "objects3d\\tankwreck.3do");
  EXPECT_EQ(wreck.gafPath, "");

  const CatalogFeature& oak = catalog.Features()[2];
  EXPECT_EQ(oak.world, "green");
  EXPECT_EQ(oak.category, "Trees");
  // Unlike a unit, a feature without footprints keeps 0 by 0.
  EXPECT_EQ(oak.footprintX, 0);
  EXPECT_EQ(oak.footprintZ, 0);

  EXPECT_EQ(ChildTexts(catalog.FeaturesItem()),
            (std::vector<std::string>{"All Worlds", "Corpses", "Trees"}));
  EXPECT_EQ(ChildTexts(catalog.FeatureCategories()[2].item),
            (std::vector<std::string>{"Oak tree", "Pine"}));
  EXPECT_EQ(catalog.FeatureAt(oak.item), &oak);
}

TEST_F(CatalogTest, FeatureLookupTakesTheLastOfAName) {
  Write("features/all worlds/a.tdf", "[Stone] { filename=first; seqname=one; footprintx=1; }\n");
  // STONE in the world folder has the same name, ignoring case, as Stone in "all worlds" and is
  // read after it, so its model and footprints win.
  Write("features/green/b.tdf", "[STONE] { object=second; footprintx=3; footprintz=2; }\n");
  catalog.Load("green");

  const std::optional<CatalogFeatureSource> stone = catalog.FindCatalogFeature("stone");
  ASSERT_TRUE(stone);
  EXPECT_EQ(stone->modelPath, "objects3d\\second.3do");
  EXPECT_EQ(stone->footprintX, 3);
  EXPECT_EQ(stone->footprintZ, 2);
  // A prefix of a feature name finds nothing.
  EXPECT_FALSE(catalog.FindCatalogFeature("ston"));
}

// Only ".tnt" files in subfolders of sections/<world> are listed; notes.txt, the dot file, the
// plain stray.txt and the blue world are skipped. Folders are sorted by name, and so are the files
// within each folder.
TEST_F(CatalogTest, SectionsAreListedPerFolderOfTheWorld) {
  Write("sections/green/hills/b.tnt", "x");
  Write("sections/green/hills/a.tnt", "x");
  Write("sections/green/hills/notes.txt", "x");
  Write("sections/green/hills/.old.tnt", "x");
  Write("sections/green/flat/plain.tnt", "x");
  Write("sections/green/stray.txt", "x");
  const std::string longFolder(120, 'l');
  // A 120-character folder with a 126-character file makes a path too long for its field, so that
  // file is left out, while short.tnt in the same folder is kept.
  Write("sections/green/" + longFolder + "/" + std::string(126, 's') + ".tnt", "x");
  Write("sections/green/" + longFolder + "/short.tnt", "x");
  Write("sections/blue/other/c.tnt", "x");
  catalog.Load("green");

  std::vector<std::string> folders;
  for (const CatalogGroup& folder : catalog.SectionFolders()) folders.push_back(folder.name);
  // A plain file in the world's folder is no folder of sections.
  EXPECT_EQ(folders, (std::vector<std::string>{"flat", "hills", longFolder}));
  EXPECT_EQ(ChildTexts(catalog.MapSectionsItem()), folders);

  EXPECT_EQ(ChildTexts(catalog.SectionFolders()[1].item),
            (std::vector<std::string>{"Section 1", "Section 2"}));
  // A path too long for its field is left out and takes no number.
  EXPECT_EQ(ChildTexts(catalog.SectionFolders()[2].item), (std::vector<std::string>{"Section 1"}));

  ASSERT_EQ(catalog.Sections().size(), 4u);
  // The sorted order is flat/plain, hills/a, hills/b, then the long folder's short.tnt, so index 1
  // is "a".
  const CatalogSection& a = catalog.Sections()[1];
  EXPECT_EQ(a.name, "a");
  EXPECT_EQ(a.path, "sections\\green\\hills\\a.tnt");
  EXPECT_EQ(a.world, "green");
  EXPECT_EQ(a.preview, nullptr);
  EXPECT_EQ(catalog.SectionAt(a.item), &a);
  EXPECT_EQ(catalog.Sections()[3].path, "sections\\green\\" + longFolder + "\\short.tnt");
}

TEST_F(CatalogTest, AWorldNameThatIsNoPlainNameListsNothing) {
  Write("sections/green/hills/a.tnt", "x");
  Write("features/green/a.tdf", "[Oak] { filename=trees; }\n");
  // A world name holding a path such as "..\green" is not taken as a plain folder name, so nothing
  // is read under it.
  catalog.Load("..\\green");
  EXPECT_TRUE(catalog.Sections().empty());
  EXPECT_TRUE(catalog.Features().empty());
}

TEST_F(CatalogTest, UnitDefaultsResetAndReachTheMapModelThroughTheUnitEntries) {
  WriteUnit("a.fbi", "objectname=alpha; name=Alpha; tedclass=Tanks; bmcode=1;");
  WriteUnit("b.fbi", "objectname=depot; name=Depot; tedclass=Tanks; bmcode=0;");
  catalog.Load("green");

  // The entries hand out a pointer to each unit's defaults; buildings get null.
  std::vector<CatalogUnitEntry> entries = catalog.CatalogUnits();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].modelPath, "objects3d\\alpha.3do");
  EXPECT_EQ(entries[1].name, "Depot");
  EXPECT_EQ(entries[1].defaults, nullptr);
  ASSERT_NE(entries[0].defaults, nullptr);
  // Writing through the entry's pointer changes the catalogue's own record, and ResetUnitDefaults
  // puts every unit back to a default-built UnitDefaults.
  entries[0].defaults->health = 40;
  entries[0].defaults->veteran = 3;
  EXPECT_EQ(catalog.Units()[0].defaults.health, 40);
  catalog.ResetUnitDefaults();
  EXPECT_EQ(catalog.Units()[0].defaults, UnitDefaults{});
}

TEST_F(CatalogTest, TheDemoDataSetGivesTheCatalogueItsGeneratorDescribes) {
  using namespace demodata;
  // Writing the whole set is most of this test's time; it is the one check of the
  // catalogue against the generator's own description of what it wrote.
  ASSERT_TRUE(WriteDemoData(app.folder.string(), DemoSize::Small));
  // Mounted as start-up mounts them: ".ufo" archives, then ".qva".
  ASSERT_NE(QovaFileSystem::Mount(kAddonArchive, false), nullptr);
  ASSERT_NE(QovaFileSystem::Mount(kCoreArchive, false), nullptr);
  // The demo generator writes sections and features for this world.
  const std::string world = "ambervale";
  catalog.Load(world);
  const DemoSet set = MakeDemoSet(DemoSize::Small);

  // Unit names to their catalogue footprints, units and buildings apart.
  using Footprints = std::map<std::string, std::pair<int32_t, int32_t>>;
  Footprints units, buildings, expectedUnits, expectedBuildings;
  for (const CatalogUnit& unit : catalog.Units())
    units[unit.name] = {unit.footprintX, unit.footprintZ};
  for (const CatalogUnit& building : catalog.Buildings())
    buildings[building.name] = {building.footprintX, building.footprintZ};
  for (const UnitRecipe& recipe : set.units) {
    // The catalogue shows tedName when the recipe has one, otherwise name, so the expected maps
    // use the same key.
    const std::string name = recipe.tedName.empty() ? recipe.name : recipe.tedName;
    if (recipe.listed == Listed::Unit)
      expectedUnits[name] = {recipe.catalogFootprintX, recipe.catalogFootprintZ};
    if (recipe.listed == Listed::Building)
      expectedBuildings[name] = {recipe.catalogFootprintX, recipe.catalogFootprintZ};
  }
  EXPECT_EQ(units, expectedUnits);
  EXPECT_EQ(buildings, expectedBuildings);
  // Comparing sizes catches two units that share a shown name, which the maps would fold into one
  // entry.
  EXPECT_EQ(catalog.Units().size(), expectedUnits.size());

  std::map<std::string, std::string> categories, expectedCategories;
  for (const CatalogFeature& feature : catalog.Features())
    categories[feature.name] = feature.category;
  for (const FeatureRecipe& recipe : set.features) {
    // Features come from the two shared folders and the loaded world's folder only.
    if (recipe.folder == "all worlds" || recipe.folder == "corpses" || recipe.folder == world)
      expectedCategories[recipe.name] = recipe.catalogCategory;
  }
  EXPECT_EQ(categories, expectedCategories);

  std::set<std::string> sections, expectedSections;
  for (const CatalogSection& section : catalog.Sections()) sections.insert(section.path);
  for (const SectionRecipe& recipe : set.sections) {
    // A folder whose name begins with '.' is not listed.
    if (recipe.world == world && recipe.folder[0] != '.')
      expectedSections.insert("sections\\" + world + "\\" + recipe.folder + "\\" + recipe.file);
  }
  EXPECT_EQ(sections, expectedSections);
  // The stray plain file in the world's folder of the archive is no section folder.
  for (const CatalogGroup& folder : catalog.SectionFolders()) EXPECT_NE(folder.name, "readme.txt");
}

}  // namespace
