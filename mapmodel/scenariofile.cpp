/*
 * Saves and loads a scenario's binary file in a fixed order: a version number, the catalogue's
 * unit defaults, the placed units, the script's rule lists and its triggers. Write builds every
 * byte in memory with a ByteWriter and hands the whole buffer to WriteMapFile. Reading loads the
 * whole file and lets ScenarioReader walk it in the same order, checking that each record's bytes
 * are there before reading it. Script clause keys are stored as object names and shown as
 * catalogue display names, through two lowercase-keyed tables the constructor builds once. Reading
 * resets the catalogue defaults, rewrites the shared theScenarioScript and appends to the map's
 * unit list.
 */
#include "mapmodel/scenariofile.h"

#include "gamefs/qovafilesystem.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/mapfileio.h"
#include "mapmodel/mapgamedata.h"
#include "mapmodel/scriptvocabulary.h"
#include "mapmodel/textfield.h"
#include "platform/os/bytes.h"
#include "platform/os/messagebox.h"
#include "platform/os/text.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

// Each size is one record as Write puts it out, with 256-byte names: 256 + 4 × 4 = 272 for
// defaults and for triggers, and 2 × 256 + 14 × 4 = 568 for a placed unit (thirteen values and the
// texture field).
static_assert(ScenarioFile::kUnitDefaultsSize == 272);
static_assert(ScenarioFile::kPlacedUnitSize == 568);
static_assert(ScenarioFile::kClauseSize == 324);
static_assert(ScenarioFile::kTriggerSize == 272);

namespace {

constexpr int32_t kListCount = ScenarioScript::kPlayerLists;

// A name field of the file: the text cut to the field, zeros after it.
void PutName(os::ByteWriter& out, std::string_view text, size_t fieldSize) {
  // The field is always written in full, with at least one zero after the text: "armcom" in a
  // 256-byte field is 6 bytes and then 250 zeros. fieldSize must be at least 1.
  const size_t length = std::min(text.size(), fieldSize - 1);
  out.bytes(text.data(), length);
  out.zeros(fieldSize - length);
}

// A count of the file; a negative one counts nothing.
int64_t GetCount(os::ByteReader& in) {
  // Loops driven by the result then read nothing; a count of -5 reads as 0.
  return std::max<int64_t>(in.i32le(), 0);
}

}  // namespace

// Drops the folder and then the last extension: "objects3d\\armcom.3do" gives "armcom", and a name
// without a dot comes back whole. The result points into modelPath, so it must not outlive it.
std::string_view ObjectNameOf(std::string_view modelPath) {
  const size_t slash = modelPath.find_last_of("\\/");
  if (slash != std::string_view::npos) modelPath.remove_prefix(slash + 1);
  return modelPath.substr(0, modelPath.rfind('.'));
}

ScenarioFile::ScenarioFile(MapData* map, MapGameData* catalogue)
    : m_map(map), m_catalogue(catalogue) {
  BuildNameTables();
}

void ScenarioFile::BuildNameTables() {
  if (!m_catalogue) return;
  // Units come before buildings, so a name both hold converts as the unit's.
  for (const CatalogUnitEntry& unit : m_catalogue->CatalogUnits()) {
    const std::string objectName(ObjectNameOf(unit.modelPath));
    const std::string displayName = unit.DisplayName();
    // Both tables are keyed in lower case and map in opposite directions, so display to object
    // name for writing and object to display name for reading.
    m_fileNames.emplace(os::toLowerAscii(displayName), objectName);
    m_displayNames.emplace(os::toLowerAscii(objectName), displayName);
  }
}

void ScenarioFile::Convert(const NameTable& table, char (&out)[ScriptClause::kKeySize],
                           std::string_view key) {
  // A key the table lacks is kept as given, so names that are not in the catalogue pass through
  // unchanged both ways.
  const auto found = table.find(os::toLowerAscii(key));
  // Copied first: key may be out itself.
  const std::string result(found != table.end() ? std::string_view(found->second) : key);
  CopyField(out, result);
}

void ScenarioFile::ToFileName(char (&out)[ScriptClause::kKeySize], std::string_view key) const {
  Convert(m_fileNames, out, key);
}

void ScenarioFile::ToDisplayName(char (&out)[ScriptClause::kKeySize], std::string_view key) const {
  Convert(m_displayNames, out, key);
}

// --- Writing ---

bool ScenarioFile::Write(const char* path) const {
  // Without a map nothing is written and the save reports failure.
  if (!m_map) return false;
  std::vector<uint8_t> bytes;
  os::ByteWriter out(bytes);
  out.f32le(kVersion);

  // The number of changed defaults is only known after the filter below, so a zero is written
  // first and overwritten at this offset.
  const size_t countAt = out.position();
  out.i32le(0);
  int32_t changed = 0;
  if (m_catalogue) {
    for (const CatalogUnitEntry& unit : m_catalogue->CatalogUnits()) {
      // Entries equal to default-constructed defaults are left out; ReadDefaults resets every
      // entry before reading, so the omitted ones still come back as defaults.
      if (!unit.defaults || *unit.defaults == UnitDefaults{}) continue;
      PutName(out, ObjectNameOf(unit.modelPath), kNameSize);
      out.i32le(unit.defaults->health);
      out.i32le(unit.defaults->armor);
      out.i32le(unit.defaults->weapon);
      out.i32le(unit.defaults->veteran);
      ++changed;
    }
  }
  out.patchU32le(countAt, uint32_t(changed));

  out.i32le(int32_t(m_map->Units().size()));
  for (const PlacedUnit& unit : m_map->Units()) {
    PutName(out, FieldText(unit.unitName), kNameSize);
    PutName(out, FieldText(unit.uniqueName), kNameSize);
    for (const int32_t value :
         {unit.x, unit.y, unit.z, unit.player, unit.health, unit.armor, unit.weapon, unit.angle,
          unit.veteran, unit.width, unit.height, unit.footprintX, unit.footprintZ})
      out.i32le(value);
    out.i32le(0);  // the texture: nothing a reader can use
  }

  const auto putClauses = [&](const std::vector<ScriptClause>& clauses) {
    out.i32le(int32_t(clauses.size()));
    for (const ScriptClause& clause : clauses) {
      out.i32le(clause.type);
      for (const auto& key : clause.keys) {
        char stored[ScriptClause::kKeySize] = {};
        // Display names become object names here; ReadClauses turns them back.
        ToFileName(stored, FieldText(key));
        out.bytes(stored, sizeof stored);
      }
    }
  };
  // Always as many lists as the script holds, each with its own rule count.
  out.i32le(kListCount);
  for (const std::vector<ScriptRule>& rules : theScenarioScript.rules) {
    out.i32le(int32_t(rules.size()));
    for (const ScriptRule& rule : rules) {
      putClauses(rule.conditions);
      putClauses(rule.actions);
    }
  }

  out.i32le(int32_t(theScenarioScript.triggers.size()));
  for (const ScriptTrigger& trigger : theScenarioScript.triggers) {
    PutName(out, FieldText(trigger.name), kNameSize);
    for (const int32_t value : {trigger.left, trigger.top, trigger.right, trigger.bottom})
      out.i32le(value);
  }
  return WriteMapFile(path, bytes);
}

// --- Reading ---

namespace {

// Reads what the file holds after its version. Every record is read only when all of
// its bytes are present, and nothing is reserved ahead of the bytes: a count larger
// than the file simply runs out of records.
class ScenarioReader {
 public:
  ScenarioReader(const ScenarioFile& file, MapData& map, MapGameData* catalogue,
                 std::span<const uint8_t> image)
      : m_file(file), m_map(map), m_catalogue(catalogue), m_in(image) {}

  void Read() {
    ReadDefaults();
    ReadUnits();
    ReadRuleLists();
    ReadTriggers();
  }
  // An exact float comparison with the writer's version; it must be called before Read, because it
  // consumes the first four bytes.
  bool ReadVersion() { return m_in.f32le() == ScenarioFile::kVersion; }

 private:
  std::string Name() { return m_in.fixedString(ScenarioFile::kNameSize); }
  // True only while no earlier read has failed and a whole record of this size remains.
  bool Has(size_t recordSize) const { return m_in.ok() && m_in.has(recordSize); }

  void ReadDefaults();
  void ReadUnits();
  void ReadRuleLists();
  void ReadTriggers();
  // One rule list; false when the file ended inside it.
  bool ReadRules(std::vector<ScriptRule>* into);
  std::optional<ScriptRule> ReadRule();
  bool ReadClauses(std::vector<ScriptClause>& into, bool conditions);

  const ScenarioFile& m_file;
  MapData& m_map;
  MapGameData* m_catalogue;
  os::ByteReader m_in;
  bool m_ended = false;  // the file ended inside a rule list: nothing after it is read
};

// Every catalogue entry's defaults are reset first, so a unit the file does not name loses values
// set earlier. Several entries with the same object name all take the file's values, hence a list
// per name.
void ScenarioReader::ReadDefaults() {
  std::vector<CatalogUnitEntry> units;
  if (m_catalogue) units = m_catalogue->CatalogUnits();
  std::unordered_map<std::string, std::vector<UnitDefaults*>> byName;
  for (const CatalogUnitEntry& unit : units) {
    if (!unit.defaults) continue;
    *unit.defaults = UnitDefaults{};
    byName[os::toLowerAscii(ObjectNameOf(unit.modelPath))].push_back(unit.defaults);
  }
  const int64_t count = GetCount(m_in);
  for (int64_t i = 0; i < count && Has(ScenarioFile::kUnitDefaultsSize); ++i) {
    const std::string name = Name();
    UnitDefaults values;
    values.health = m_in.i32le();
    values.armor = m_in.i32le();
    values.weapon = m_in.i32le();
    values.veteran = m_in.i32le();
    const auto found = byName.find(os::toLowerAscii(name));
    // A record whose name no catalogue entry has is still consumed, so the records after it stay
    // aligned.
    if (found == byName.end()) continue;
    for (UnitDefaults* defaults : found->second) *defaults = values;
  }
}

void ScenarioReader::ReadUnits() {
  const int64_t count = GetCount(m_in);
  // Stops at the first record that is not whole; the units read before it are kept. Units are
  // appended, not replacing those already on the map.
  for (int64_t i = 0; i < count && Has(ScenarioFile::kPlacedUnitSize); ++i) {
    PlacedUnit unit;
    CopyField(unit.unitName, Name());
    CopyField(unit.uniqueName, Name());
    for (int32_t* field : {&unit.x, &unit.y, &unit.z, &unit.player, &unit.health, &unit.armor,
                           &unit.weapon, &unit.angle, &unit.veteran, &unit.width, &unit.height,
                           &unit.footprintX, &unit.footprintZ})
      *field = m_in.i32le();
    m_in.skip(4);  // the writer's texture field
    // The name becomes a model path and the player indexes the view's markers.
    if (!QovaFileSystem::IsPlainFileName(unit.unitName)) continue;
    // A player number past the last becomes the last, a negative one becomes 0.
    unit.player = std::clamp(unit.player, 0, MapData::kPlayerCount - 1);
    const std::string model = std::string("objects3d\\") + unit.unitName + ".3do";
    // The side is the first three characters of the name, or fewer for a shorter name.
    const std::string side(std::string_view(unit.unitName).substr(0, 3));
    const SpriteTexture sprite = m_map.CreateUnitTexture(model.c_str(), side.c_str());
    // The size stored in the file is replaced by the size of the sprite made now, and the stored
    // texture field was skipped.
    unit.width = sprite.width;
    unit.height = sprite.height;
    unit.texture = sprite.texture;
    m_map.Units().push_back(unit);
  }
}

bool ScenarioReader::ReadClauses(std::vector<ScriptClause>& into, bool conditions) {
  const int64_t count = GetCount(m_in);
  for (int64_t i = 0; i < count; ++i) {
    // Unlike units and triggers, a partial clause fails the whole rule list, and ReadRuleLists
    // then stops reading.
    if (!Has(ScenarioFile::kClauseSize)) return false;
    ScriptClause clause;
    clause.type = m_in.i32le();
    for (char(&key)[ScriptClause::kKeySize] : clause.keys) {
      CopyField(key, m_in.fixedString(ScriptClause::kKeySize));
      // The key is converted in place; Convert copies its result before writing, so passing the
      // same array twice is allowed.
      m_file.ToDisplayName(key, key);
    }
    // A type id the vocabulary lacks keeps its number, without a text, and is
    // written back as it came.
    const int index = conditions ? ScenarioScript::ConditionIndexOfType(clause.type)
                                 : ScenarioScript::ActionIndexOfType(clause.type);
    if (index >= 0) {
      const auto vocabulary = conditions ? ScriptConditionVocabulary() : ScriptActionVocabulary();
      CopyField(clause.text, vocabulary[size_t(index)].format);
    }
    into.push_back(clause);
  }
  return m_in.ok();
}

std::optional<ScriptRule> ScenarioReader::ReadRule() {
  ScriptRule rule;
  // Conditions come before actions in each rule, the same order putClauses writes them.
  if (!ReadClauses(rule.conditions, true) || !ReadClauses(rule.actions, false)) return std::nullopt;
  return rule;
}

bool ScenarioReader::ReadRules(std::vector<ScriptRule>* into) {
  const int64_t count = GetCount(m_in);
  for (int64_t i = 0; i < count; ++i) {
    std::optional<ScriptRule> rule = ReadRule();
    if (!rule) return false;
    // With no list, as for lists past the script's count, the rule is read only to move past it.
    if (into) into->push_back(std::move(*rule));
  }
  return m_in.ok();
}

void ScenarioReader::ReadRuleLists() {
  const int64_t count = GetCount(m_in);
  // Only lists the file reaches are cleared: with a count of 3, lists 3 and on keep what they
  // held. Once one fails, the rest are not read.
  for (int64_t k = 0; k < count && !m_ended; ++k) {
    // The script has nine lists; a file that gives more has the rest read and dropped.
    std::vector<ScriptRule>* list = k < kListCount ? &theScenarioScript.rules[size_t(k)] : nullptr;
    if (list) list->clear();
    // The rules read before the failure stay in the list.
    m_ended = !ReadRules(list);
  }
}

void ScenarioReader::ReadTriggers() {
  // Cleared even when a rule list ended early, so such a file leaves the script with no triggers.
  theScenarioScript.triggers.clear();
  if (m_ended) return;
  const int64_t count = GetCount(m_in);
  for (int64_t i = 0; i < count && Has(ScenarioFile::kTriggerSize); ++i) {
    ScriptTrigger trigger;
    CopyField(trigger.name, Name());
    for (int32_t* field : {&trigger.left, &trigger.top, &trigger.right, &trigger.bottom})
      *field = m_in.i32le();
    theScenarioScript.triggers.push_back(trigger);
  }
}

}  // namespace

void ScenarioFile::Read(const char* path, QovaBundle* from) {
  const std::optional<MapFileImage> image = LoadMapFile(path, from);
  // A file that cannot be loaded is ignored without a message and changes nothing.
  if (image) ReadImage(image->Span());
}

void ScenarioFile::ReadImage(std::span<const uint8_t> image) {
  if (!m_map) {
    os::messageBox("Could not get map pointer for LRD load!", "Error", os::kButtonsOk);
    return;
  }
  ScenarioReader reader(*this, *m_map, m_catalogue, image);
  // On a version mismatch nothing after the version is read, so defaults, units and the script
  // stay as they were.
  if (!reader.ReadVersion()) {
    os::messageBox("The version of LRD file that accompanies this map cannot be converted.  Sorry.",
                   "Bad Version of LRD file", os::kButtonsOk);
    return;
  }
  reader.Read();
}
