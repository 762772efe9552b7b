#pragma once
// The item catalogue's data: every map section of the chosen world, every unit,
// building and feature type of the game data, and the tree the catalogue pane shows
// them in. It is read once at start-up through the game's file system and holds no
// widgets: the pane mirrors its tree, and the map view, the map model, the scenario
// file and the preview read its records.
//
// Fill order: FillRoots, LoadSections, LoadUnits, LoadFeatures (Load does all four).
// Texts keep the 255-character limit of the game's fixed name fields: a longer
// description is cut as those fields cut it, but a record whose path or lookup name
// would not fit is left out, since a cut one would name another file or type.
#include "mapmodel/mapgamedata.h"
#include "renderer/zephdevice.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A node of the catalogue tree: an index into ItemCatalog::Nodes().
using CatalogItem = int32_t;
constexpr CatalogItem kNoCatalogItem = -1;

// Images of the tree's image list.
constexpr int32_t kCatalogImageItem = 0;
constexpr int32_t kCatalogImageFolder = 1;
constexpr int32_t kCatalogImageOpenFolder = 2;

// What a tree node stands for; `index` in CatalogNode picks the record in the list of
// that kind.
enum class CatalogKind {
  Root,  // "Map Sections", "Special", "Features"
  StartPosition,
  Trigger,
  SectionFolder,
  Section,
  UnitClass,
  UnitsOfClass,
  BuildingsOfClass,
  Unit,
  Building,
  FeatureCategory,
  Feature,
};

struct CatalogNode {
  std::string text;
  int32_t image = kCatalogImageItem;
  int32_t selectedImage = kCatalogImageItem;
  CatalogItem parent = kNoCatalogItem;
  std::vector<CatalogItem> children;  // in insertion order
  CatalogKind kind = CatalogKind::Root;
  int32_t index = -1;  // record index for the kinds that have records, else -1
};

// One unit or building type ("units\*.fbi", section [UNITINFO]).
struct CatalogUnit {
  std::string modelPath;  // "objects3d\%s.3do" with "objectname"
  std::string name;       // "tedname", or "name" without one
  std::string unitClass;  // "tedclass"
  std::string description;
  std::string side;
  int32_t bmcode = 0;  // 1 unit, 0 building
  int32_t footprintX = 1;
  int32_t footprintZ = 1;
  int32_t maxSlope = 0;
  UnitDefaults defaults;  // what placing gives it; kept for buildings but never edited
  int32_t previewWidth = 0;
  int32_t previewHeight = 0;
  ZephTexture previewTexture = nullptr;  // the preview's
  CatalogItem item = kNoCatalogItem;
};

// One feature type: a top-level section of a "features\<folder>\*.tdf" file.
struct CatalogFeature {
  std::string name;         // the section's name
  std::string world;        // "world"
  std::string displayName;  // "tedname", or "description" without one
  std::string category;     // the folder's ("All Worlds", "Corpses"), else "category"
  int32_t footprintX = 0;
  int32_t footprintZ = 0;
  int32_t previewXOffset = 0;
  int32_t previewYOffset = 0;
  std::string gafPath;    // "anims\%s.gaf" with "filename"; empty for a model feature
  std::string sequence;   // "seqname"; empty for a model feature
  std::string modelPath;  // "objects3d\%s.3do" with "object"; empty for a sprite
  bool isModel = false;
  int32_t previewWidth = 0;
  int32_t previewHeight = 0;
  ZephTexture previewTexture = nullptr;  // the preview's
  CatalogItem item = kNoCatalogItem;
};

struct SectionPreview;  // the preview's placement image of a section

// One terrain file "sections\<world>\<folder>\*.tnt".
struct CatalogSection {
  std::string name;  // file name without ".tnt"
  std::string path;  // "sections\%s\%s\%s" (world, folder, file)
  std::string world;
  SectionPreview* preview = nullptr;  // made and freed by the preview
  CatalogItem item = kNoCatalogItem;
};

// A section folder or a feature category.
struct CatalogGroup {
  std::string name;
  CatalogItem item = kNoCatalogItem;
};

// A unit class: a root of the tree with "Units" and "Buildings" made on first need.
struct CatalogClassGroup {
  std::string name;
  CatalogItem item = kNoCatalogItem;
  CatalogItem unitsItem = kNoCatalogItem;
  CatalogItem buildingsItem = kNoCatalogItem;
};

class ItemCatalog {
 public:
  // The fixed name fields of the records: 255 characters and the terminator.
  static constexpr size_t kFieldSize = 256;

  // All four loaders in their order.
  void Load(std::string_view world);
  // The roots "Map Sections", "Special" (with "Player Start Position" and
  // "Trigger") and "Features".
  void FillRoots();
  // The world's section folders under "Map Sections", each with its ".tnt" files.
  void LoadSections(std::string_view world);
  // "units\*.fbi", with "gamedata\moveinfo.tdf" read once for the movement classes.
  void LoadUnits();
  // "features\all worlds\", "features\corpses\" and the world's own feature files.
  void LoadFeatures(std::string_view world);

  const std::vector<CatalogNode>& Nodes() const { return m_nodes; }
  const CatalogNode& Node(CatalogItem item) const { return m_nodes.at(size_t(item)); }
  CatalogItem MapSectionsItem() const { return m_mapSections; }
  CatalogItem SpecialItem() const { return m_special; }
  CatalogItem StartPositionItem() const { return m_startPosition; }
  CatalogItem TriggerItem() const { return m_trigger; }
  CatalogItem FeaturesItem() const { return m_features; }

  std::vector<CatalogUnit>& Units() { return m_units; }
  const std::vector<CatalogUnit>& Units() const { return m_units; }
  std::vector<CatalogUnit>& Buildings() { return m_buildings; }
  const std::vector<CatalogUnit>& Buildings() const { return m_buildings; }
  std::vector<CatalogFeature>& Features() { return m_featureList; }
  const std::vector<CatalogFeature>& Features() const { return m_featureList; }
  std::vector<CatalogSection>& Sections() { return m_sections; }
  const std::vector<CatalogSection>& Sections() const { return m_sections; }
  const std::vector<CatalogGroup>& FeatureCategories() const { return m_categories; }
  const std::vector<CatalogClassGroup>& UnitClasses() const { return m_classes; }
  const std::vector<CatalogGroup>& SectionFolders() const { return m_folders; }

  // The record a tree item stands for, or null.
  CatalogUnit* UnitAt(CatalogItem item);
  CatalogUnit* BuildingAt(CatalogItem item);
  CatalogFeature* FeatureAt(CatalogItem item);
  CatalogSection* SectionAt(CatalogItem item);

  // Every unit's placing defaults back to full health, armor and weapon, level 0.
  void ResetUnitDefaults();
  // The name the catalogue shows for the unit or building of that object name (its
  // model's file name), or the object name itself when the catalogue has no such unit.
  std::string UnitNameOf(std::string_view objectName) const;

  // What the map model asks of the catalogue (see MapGameData).
  std::optional<CatalogFeatureSource> FindCatalogFeature(std::string_view name) const;
  std::vector<CatalogUnitEntry> CatalogUnits();

 private:
  CatalogItem InsertItem(std::string text, CatalogItem parent, int32_t image, int32_t selectedImage,
                         CatalogKind kind, int32_t index = -1);
  CatalogItem InsertFolder(std::string text, CatalogItem parent, CatalogKind kind, int32_t index);
  void LoadSectionFolder(std::string_view world, CatalogGroup& folder);
  void GroupUnitsByClass();
  void PlaceUnderClasses(std::vector<CatalogUnit>& list, CatalogItem CatalogClassGroup::*folder,
                         const char* folderText, CatalogKind folderKind, CatalogKind kind);
  void GroupFeaturesByCategory();
  template <CatalogKind kKind, typename Record>
  static Record* RecordAt(const std::vector<CatalogNode>& nodes, std::vector<Record>& records,
                          CatalogItem item);

  std::vector<CatalogNode> m_nodes;
  CatalogItem m_mapSections = kNoCatalogItem;
  CatalogItem m_special = kNoCatalogItem;
  CatalogItem m_startPosition = kNoCatalogItem;
  CatalogItem m_trigger = kNoCatalogItem;
  CatalogItem m_features = kNoCatalogItem;

  std::vector<CatalogUnit> m_units;
  std::vector<CatalogUnit> m_buildings;
  std::vector<CatalogFeature> m_featureList;
  std::vector<CatalogSection> m_sections;
  std::vector<CatalogGroup> m_categories;
  std::vector<CatalogClassGroup> m_classes;
  std::vector<CatalogGroup> m_folders;
};
