/*
 * Builds the set's TDF text with TdfText and writes each file with WriteTextFile at a path
 * relative to the current folder. The side and move-class files take every record of the set.
 * Unit, feature and stray files take only the records of the archive asked for, and stop at the
 * first file that cannot be written. Feature sections that share a path are gathered before
 * anything is written, so one file can hold sections from several records.
 */
#include "tools/demodata/gamedatafiles.h"

#include "tools/demodata/demofiles.h"

#include <map>

namespace demodata {

namespace {

// An empty text value writes no key at all, rather than a key with an empty value.
void keyIfAny(TdfText& tdf, std::string_view key, const std::string& value) {
  if (!value.empty()) tdf.Key(key, value);
}

// An unset number writes no key, so footprintx, footprintz and maxslope appear only when the
// recipe gives them.
void keyIfAny(TdfText& tdf, std::string_view key, const std::optional<int32_t>& value) {
  if (value) tdf.Key(key, *value);
}

std::string unitText(const UnitRecipe& unit) {
  TdfText tdf;
  // Such a unit still gets its file, holding only a NOTES section, so the reader meets a unit file
  // without [UNITINFO].
  if (!unit.hasUnitInfo) {
    tdf.Comment("Notes of the unit designers: no unit is described here.");
    tdf.Open("NOTES");
    tdf.Key("text", "Balance the Kessari runners against the Drovane skimmers.");
    tdf.Close();
    return tdf.Text();
  }
  tdf.Open("UNITINFO");
  keyIfAny(tdf, "objectname", unit.objectName);
  keyIfAny(tdf, "name", unit.name);
  keyIfAny(tdf, "tedname", unit.tedName);
  keyIfAny(tdf, "side", unit.side);
  keyIfAny(tdf, "description", unit.description);
  keyIfAny(tdf, "tedclass", unit.tedClass);
  // Unlike the other values, bmcode is always written, its default of 1 included.
  tdf.Key("bmcode", unit.bmcode);
  keyIfAny(tdf, "footprintx", unit.footprintX);
  keyIfAny(tdf, "footprintz", unit.footprintZ);
  keyIfAny(tdf, "maxslope", unit.maxSlope);
  keyIfAny(tdf, "movementclass", unit.movementClass);
  tdf.Close();
  return tdf.Text();
}

void featureSection(TdfText& tdf, const FeatureRecipe& feature) {
  tdf.Open(feature.name);
  tdf.Key("world", feature.world);
  keyIfAny(tdf, "tedname", feature.tedName);
  tdf.Key("description", feature.description);
  tdf.Key("category", feature.category);
  tdf.Key("footprintx", feature.footprintX);
  tdf.Key("footprintz", feature.footprintZ);
  // A non-empty object makes a model feature; otherwise filename and seqname are written as they
  // stand, even when empty.
  if (!feature.object.empty()) {
    tdf.Key("object", feature.object);
  } else {
    tdf.Key("filename", feature.gaf);
    tdf.Key("seqname", feature.sequence);
  }
  tdf.Close();
}

}  // namespace

bool WriteSideData(const DemoSet& set) {
  TdfText tdf;
  tdf.Comment("The sides. The editor reads SIDE0, SIDE1 ... while the number is below");
  tdf.Comment("the number of sections here, so a section past that is never read.");
  // Every side is written in the set's order, those marked as not read included.
  for (const SideRecipe& side : set.sides) {
    tdf.Open(side.section);
    tdf.Key("name", side.name);
    tdf.Key("nameprefix", side.prefix);
    tdf.Key("palette", side.paletteValue);
    tdf.Close();
  }
  return WriteTextFile("gamedata\\sidedata.tdf", tdf.Text());
}

bool WriteMoveInfo(const DemoSet& set) {
  TdfText tdf;
  for (const MoveClassRecipe& move : set.moveClasses) {
    tdf.Open(move.section);
    tdf.Key("Name", move.name);
    tdf.Key("footprintx", move.footprintX);
    tdf.Key("footprintz", move.footprintZ);
    tdf.Close();
  }
  return WriteTextFile("gamedata\\moveinfo.tdf", tdf.Text());
}

bool WriteUnitFiles(const DemoSet& set, Archive archive) {
  for (const UnitRecipe& unit : set.units) {
    if (unit.archive == archive && !WriteTextFile("units\\" + unit.file, unitText(unit)))
      return false;
  }
  return true;
}

bool WriteFeatureFiles(const DemoSet& set, Archive archive) {
  // Files in the order their first feature comes, sections in the set's order.
  std::map<std::string, TdfText> files;
  std::vector<std::string> order;
  for (const FeatureRecipe& feature : set.features) {
    if (feature.archive != archive) continue;
    const std::string path = "features\\" + feature.folder + "\\" + feature.file;
    if (!files.contains(path)) order.push_back(path);
    // The first use of a path makes its empty text here; later records append their sections to
    // it.
    featureSection(files[path], feature);
  }
  for (const std::string& path : order) {
    // Every path in `order` was inserted above, so this lookup never adds an entry.
    if (!WriteTextFile(path, files[path].Text())) return false;
  }
  return true;
}

bool WriteStrayFiles(const DemoSet& set, Archive archive) {
  for (const StrayFileRecipe& stray : set.strayFiles) {
    // The stray text is written verbatim at its own path, which may lie anywhere in the tree.
    if (stray.archive == archive && !WriteTextFile(stray.path, stray.text)) return false;
  }
  return true;
}

}  // namespace demodata
