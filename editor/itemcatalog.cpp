/*
 * Builds the catalogue as a flat vector of nodes that form a tree, alongside record lists of
 * sections, units, buildings and features read through the game file system. Nodes are only
 * appended, so an item's value is its index and every parent comes before its children. Each leaf
 * node stores its kind and its record's index, and each record stores its node; RecordAt checks
 * both when it maps an item back to a record. Groups are matched by name without regard to case.
 */
#include "editor/itemcatalog.h"

#include "editor/catalogreaders.h"
#include "gamefs/qovabundle.h"
#include "gamefs/qovafilesystem.h"
#include "gamefs/tdffile.h"
#include "mapmodel/scenariofile.h"
#include "platform/os/text.h"

#include <utility>

namespace {

// FoldersOnly drops plain files from a listing; All keeps files and folders alike.
enum class Listed { All, FoldersOnly };

// Names of a merged, name-sorted listing, without the entries whose names begin with
// '.'.
std::vector<std::string> ListNames(const std::string& pattern, Listed listed = Listed::All) {
  std::vector<std::string> names;
  QovaFindRecord record;
  QovaFindHandle* handle = QovaFileSystem::FindFirst(pattern.c_str(), record);
  // When nothing matches there is no handle, the result is an empty list, and there is nothing to
  // close.
  if (!handle) return names;
  do {
    const bool folder = (record.attrib & QovaFindRecord::kAttributeFolder) != 0;
    // Only the first character is tested, so ".", ".." and any other dot-named entry all drop out.
    if (record.name[0] != '.' && (folder || listed == Listed::All)) names.emplace_back(record.name);
  } while (QovaFileSystem::FindNext(handle, record) == 0);
  QovaFileSystem::FindClose(handle);
  return names;
}

// A world name from the scenario dialog or a map package fills in one component of
// the listing patterns.
bool IsWorldName(std::string_view world) {
  // When this fails, LoadSections adds no sections and LoadFeatures skips the world's own feature
  // folder.
  return QovaFileSystem::IsPlainFileName(std::string(world).c_str());
}

template <typename Group>
Group* FindGroup(std::vector<Group>& groups, std::string_view name) {
  // Returns the first case-insensitive match; callers use it to find a group they have just made.
  for (Group& group : groups) {
    if (os::equalNoCase(group.name, name)) return &group;
  }
  return nullptr;
}

}  // namespace

void ItemCatalog::Load(std::string_view world) {
  FillRoots();
  LoadSections(world);
  LoadUnits();
  LoadFeatures(world);
}

CatalogItem ItemCatalog::InsertItem(std::string text, CatalogItem parent, int32_t image,
                                    int32_t selectedImage, CatalogKind kind, int32_t index) {
  // The new node's handle is its position, which stays valid because nodes are never removed.
  const CatalogItem item = CatalogItem(m_nodes.size());
  m_nodes.push_back({std::move(text), image, selectedImage, parent, {}, kind, index});
  // The parent must already exist; a root gets no parent entry.
  if (parent != kNoCatalogItem) m_nodes[size_t(parent)].children.push_back(item);
  return item;
}

CatalogItem ItemCatalog::InsertFolder(std::string text, CatalogItem parent, CatalogKind kind,
                                      int32_t index) {
  return InsertItem(std::move(text), parent, kCatalogImageFolder, kCatalogImageOpenFolder, kind,
                    index);
}

void ItemCatalog::FillRoots() {
  m_mapSections = InsertFolder("Map Sections", kNoCatalogItem, CatalogKind::Root, -1);
  m_special = InsertFolder("Special", kNoCatalogItem, CatalogKind::Root, -1);
  m_features = InsertFolder("Features", kNoCatalogItem, CatalogKind::Root, -1);
  m_startPosition = InsertItem("Player Start Position", m_special, kCatalogImageItem,
                               kCatalogImageItem, CatalogKind::StartPosition);
  m_trigger =
      InsertItem("Trigger", m_special, kCatalogImageItem, kCatalogImageItem, CatalogKind::Trigger);
}

void ItemCatalog::LoadSections(std::string_view world) {
  m_folders.clear();
  // An invalid world leaves "Map Sections" empty.
  if (!IsWorldName(world)) return;
  const std::string worldFolder = "sections\\" + std::string(world);
  // A plain file lying in the world's folder (a readme) holds no sections and is no
  // folder of them. A folder whose name would not fit its field would hold only paths
  // too long to keep.
  for (std::string& name : ListNames(worldFolder + "\\*.*", Listed::FoldersOnly)) {
    // Example: a 256-character name fails the >= 256 test and is skipped, while a 255-character
    // name fits.
    if (name.size() >= kFieldSize) continue;
    m_folders.push_back({std::move(name), kNoCatalogItem});
  }
  // Folder nodes are made only after the list is complete, so each folder's record index is its
  // position in m_folders.
  for (size_t i = 0; i < m_folders.size(); ++i) {
    m_folders[i].item =
        InsertFolder(m_folders[i].name, m_mapSections, CatalogKind::SectionFolder, int32_t(i));
    LoadSectionFolder(world, m_folders[i]);
  }
}

void ItemCatalog::LoadSectionFolder(std::string_view world, CatalogGroup& folder) {
  const std::string folderPath = "sections\\" + std::string(world) + "\\" + folder.name;
  int32_t number = 0;
  // Sections are numbered from 1 within each folder, and the tree shows "Section N" rather than
  // the file name.
  for (const std::string& file : ListNames(folderPath + "\\*.tnt")) {
    CatalogSection section;
    section.path = folderPath + "\\" + file;
    // A path that is too long is skipped before the counter moves, so the numbers stay
    // consecutive.
    if (section.path.size() >= kFieldSize) continue;
    // This drops the four characters of the ".tnt" that the pattern matched.
    section.name = file.substr(0, file.size() - 4);
    section.world = world;
    // The index is taken before the push_back, so it names the record about to be added.
    const int32_t index = int32_t(m_sections.size());
    section.item = InsertItem("Section " + std::to_string(++number), folder.item, kCatalogImageItem,
                              kCatalogImageItem, CatalogKind::Section, index);
    m_sections.push_back(std::move(section));
  }
}

void ItemCatalog::LoadUnits() {
  TdfFile moveInfo;
  // Without moveinfo, ReadCatalogUnit gets null in place of the movement table.
  const bool haveMoveInfo = LoadCatalogTdf(moveInfo, "gamedata\\moveinfo.tdf");
  for (const std::string& file : ListNames("units\\*.fbi")) {
    TdfFile unitFile;
    // Files that fail to load, have no UNITINFO section or yield no record are skipped.
    if (!LoadCatalogTdf(unitFile, "units\\" + file)) continue;
    const TdfNode* root = unitFile.GetRoot();
    const TdfNode* unitInfo = root ? root->FindChild("UNITINFO") : nullptr;
    if (!unitInfo) continue;
    std::optional<CatalogUnit> unit =
        ReadCatalogUnit(*unitInfo, haveMoveInfo ? &moveInfo : nullptr);
    // A bmcode of 1 goes to m_units; any other value goes to m_buildings.
    if (!unit) continue;
    (unit->bmcode == 1 ? m_units : m_buildings).push_back(std::move(*unit));
  }
  GroupUnitsByClass();
}

void ItemCatalog::GroupUnitsByClass() {
  m_classes.clear();
  // Units are scanned before buildings, so class roots appear in order of first use, units first;
  // a class shared by many records gets one node.
  for (const std::vector<CatalogUnit>* list : {&m_units, &m_buildings}) {
    for (const CatalogUnit& unit : *list) {
      if (FindGroup(m_classes, unit.unitClass)) continue;
      const int32_t index = int32_t(m_classes.size());
      const CatalogItem item =
          InsertFolder(unit.unitClass, kNoCatalogItem, CatalogKind::UnitClass, index);
      m_classes.push_back({unit.unitClass, item, kNoCatalogItem, kNoCatalogItem});
    }
  }
  PlaceUnderClasses(m_units, &CatalogClassGroup::unitsItem, "Units", CatalogKind::UnitsOfClass,
                    CatalogKind::Unit);
  PlaceUnderClasses(m_buildings, &CatalogClassGroup::buildingsItem, "Buildings",
                    CatalogKind::BuildingsOfClass, CatalogKind::Building);
}

// Each record under its class's "Units" or "Buildings" folder, made on first need.
void ItemCatalog::PlaceUnderClasses(std::vector<CatalogUnit>& list,
                                    CatalogItem CatalogClassGroup::*folder, const char* folderText,
                                    CatalogKind folderKind, CatalogKind kind) {
  for (size_t i = 0; i < list.size(); ++i) {
    // The dereference relies on GroupUnitsByClass having made a group for every class in the list.
    CatalogClassGroup& group = *FindGroup(m_classes, list[i].unitClass);
    if (group.*folder == kNoCatalogItem)
      group.*folder =
          InsertFolder(folderText, group.item, folderKind, int32_t(&group - m_classes.data()));
    list[i].item = InsertItem(list[i].name, group.*folder, kCatalogImageItem, kCatalogImageItem,
                              kind, int32_t(i));
  }
}

void ItemCatalog::LoadFeatures(std::string_view world) {
  // The world's entry has no category, so its features take theirs from the file; for an invalid
  // world name the entry is empty and is skipped.
  const std::pair<std::string, std::optional<std::string>> folders[] = {
      {"all worlds", "All Worlds"},
      {"corpses", "Corpses"},
      {IsWorldName(world) ? std::string(world) : std::string(), std::nullopt},
  };
  for (const auto& [folder, category] : folders) {
    if (folder.empty()) continue;
    for (const std::string& file : ListNames("features\\" + folder + "\\*.tdf")) {
      TdfFile featureFile;
      if (!LoadCatalogTdf(featureFile, "features\\" + folder + "\\" + file)) continue;
      for (CatalogFeature& feature : ReadCatalogFeatures(featureFile, category))
        m_featureList.push_back(std::move(feature));
    }
  }
  GroupFeaturesByCategory();
}

void ItemCatalog::GroupFeaturesByCategory() {
  m_categories.clear();
  // Categories are made under the Features root in order of first appearance, before any feature
  // node is inserted.
  for (const CatalogFeature& feature : m_featureList) {
    if (FindGroup(m_categories, feature.category)) continue;
    const int32_t index = int32_t(m_categories.size());
    const CatalogItem item =
        InsertFolder(feature.category, m_features, CatalogKind::FeatureCategory, index);
    m_categories.push_back({feature.category, item});
  }
  for (size_t i = 0; i < m_featureList.size(); ++i) {
    // Every category was made in the loop above, so the lookup never returns null here.
    const CatalogGroup& group = *FindGroup(m_categories, m_featureList[i].category);
    m_featureList[i].item = InsertItem(m_featureList[i].displayName, group.item, kCatalogImageItem,
                                       kCatalogImageItem, CatalogKind::Feature, int32_t(i));
  }
}

template <CatalogKind kKind, typename Record>
Record* ItemCatalog::RecordAt(const std::vector<CatalogNode>& nodes, std::vector<Record>& records,
                              CatalogItem item) {
  // An item out of range, of another kind, or with an out-of-range index gives null, so folders
  // and roots never map to a record.
  if (item < 0 || size_t(item) >= nodes.size()) return nullptr;
  const CatalogNode& node = nodes[size_t(item)];
  if (node.kind != kKind || node.index < 0 || size_t(node.index) >= records.size()) return nullptr;
  return &records[size_t(node.index)];
}

CatalogUnit* ItemCatalog::UnitAt(CatalogItem item) {
  return RecordAt<CatalogKind::Unit>(m_nodes, m_units, item);
}
CatalogUnit* ItemCatalog::BuildingAt(CatalogItem item) {
  return RecordAt<CatalogKind::Building>(m_nodes, m_buildings, item);
}
CatalogFeature* ItemCatalog::FeatureAt(CatalogItem item) {
  return RecordAt<CatalogKind::Feature>(m_nodes, m_featureList, item);
}
CatalogSection* ItemCatalog::SectionAt(CatalogItem item) {
  return RecordAt<CatalogKind::Section>(m_nodes, m_sections, item);
}

void ItemCatalog::ResetUnitDefaults() {
  // Only units are reset; the defaults of buildings are left as they are.
  for (CatalogUnit& unit : m_units) unit.defaults = UnitDefaults{};
}

std::optional<CatalogFeatureSource> ItemCatalog::FindCatalogFeature(std::string_view name) const {
  // The search runs from the end, and the world's own features are loaded last, so they win over
  // earlier ones with the same name.
  for (auto it = m_featureList.rbegin(); it != m_featureList.rend(); ++it) {
    if (!os::equalNoCase(it->name, name)) continue;
    return CatalogFeatureSource{it->gafPath,   it->sequence,   it->world,
                                it->modelPath, it->footprintX, it->footprintZ};
  }
  return std::nullopt;
}

std::vector<CatalogUnitEntry> ItemCatalog::CatalogUnits() {
  std::vector<CatalogUnitEntry> entries;
  entries.reserve(m_units.size() + m_buildings.size());
  // The defaults pointers point into m_units and stay valid only until that vector reallocates;
  // buildings pass null.
  for (CatalogUnit& unit : m_units)
    entries.push_back({unit.modelPath, unit.unitClass, unit.name, &unit.defaults});
  for (const CatalogUnit& building : m_buildings)
    entries.push_back({building.modelPath, building.unitClass, building.name, nullptr});
  return entries;
}

std::string ItemCatalog::UnitNameOf(std::string_view objectName) const {
  for (const std::vector<CatalogUnit>* list : {&m_units, &m_buildings}) {
    for (const CatalogUnit& unit : *list) {
      // Units are searched before buildings, and the first case-insensitive match on the model's
      // object name wins.
      if (os::equalNoCase(ObjectNameOf(unit.modelPath), objectName)) return unit.name;
    }
  }
  return std::string(objectName);
}
