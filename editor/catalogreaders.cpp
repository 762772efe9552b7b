#include "editor/catalogreaders.h"

#include "gamefs/heapblock.h"
#include "gamefs/qovafilesystem.h"
#include "gamefs/tdffile.h"
#include "platform/os/text.h"

namespace {

constexpr size_t kMaxText = ItemCatalog::kFieldSize - 1;

bool Fits(std::string_view text) {
  return text.size() <= kMaxText;
}

// A text value as the record's fixed field holds it: empty when absent, cut to the
// field.
std::string TextValue(const TdfNode& node, const char* key) {
  const char* value = node.GetValue(key);
  return value ? std::string(std::string_view(value).substr(0, kMaxText)) : std::string();
}

// The first key's value, or the second's when the first is absent.
std::string TextValueOr(const TdfNode& node, const char* key, const char* otherKey) {
  return TextValue(node, node.GetValue(key) ? key : otherKey);
}

// 0 and absent both mean one cell.
int32_t FootprintValue(const TdfNode& node, const char* key) {
  const int32_t value = node.GetInt(key, 0);
  return value == 0 ? 1 : value;
}

// The footprint of the first movement class of that name, 1 by 1 when none has it.
void TakeMovementFootprint(const TdfFile* moveInfo, const std::string& movementClass,
                           CatalogUnit& unit) {
  unit.footprintX = 1;
  unit.footprintZ = 1;
  const TdfNode* root = moveInfo ? moveInfo->GetRoot() : nullptr;
  if (!root) return;
  for (int32_t i = 0; i < root->GetChildCount(); ++i) {
    const TdfNode& moveClass = *root->GetChild(i);
    if (!os::equalNoCase(TextValue(moveClass, "Name"), movementClass)) continue;
    unit.footprintX = FootprintValue(moveClass, "footprintx");
    unit.footprintZ = FootprintValue(moveClass, "footprintz");
    return;
  }
}

}  // namespace

bool LoadCatalogTdf(TdfFile& tdf, const std::string& path) {
  int32_t size = 0;
  HeapBytes bytes(static_cast<uint8_t*>(QovaFileSystem::LoadFile(path.c_str(), &size)));
  if (!bytes || size <= 0) return false;
  return tdf.TryParse(reinterpret_cast<const char*>(bytes.get()), size, path.c_str(), nullptr);
}

std::optional<std::string> CatalogPath(std::string_view folder, const char* name,
                                       std::string_view extension) {
  const std::string_view file = name ? name : "";
  // A name from a data file fills in one path component and never leaves the folder.
  if (!file.empty() && !QovaFileSystem::IsPlainFileName(name)) return std::nullopt;
  std::string path;
  path.append(folder).append("\\").append(file).append(extension);
  if (!Fits(path)) return std::nullopt;
  return path;
}

std::optional<CatalogUnit> ReadCatalogUnit(const TdfNode& unitInfo, const TdfFile* moveInfo) {
  CatalogUnit unit;
  unit.bmcode = unitInfo.GetInt("bmcode", 0);
  if (unit.bmcode != 0 && unit.bmcode != 1) return std::nullopt;
  std::optional<std::string> modelPath =
      CatalogPath("objects3d", unitInfo.GetValue("objectname"), ".3do");
  const char* name = unitInfo.GetValue(unitInfo.GetValue("tedname") ? "tedname" : "name");
  // Scenario files find units by name, so a cut one would stand for another.
  if (!modelPath || (name && !Fits(name))) return std::nullopt;
  unit.modelPath = std::move(*modelPath);
  unit.name = name ? name : "";
  unit.unitClass = TextValue(unitInfo, "tedclass");
  unit.description = TextValue(unitInfo, "description");
  unit.side = TextValue(unitInfo, "side");
  unit.maxSlope = unitInfo.GetInt("maxslope", 0);
  const int32_t footprintX = unitInfo.GetInt("footprintx", 0);
  const int32_t footprintZ = unitInfo.GetInt("footprintz", 0);
  if (unit.bmcode != 1) {
    unit.footprintX = footprintX == 0 ? 1 : footprintX;
    unit.footprintZ = footprintZ == 0 ? 1 : footprintZ;
  } else if (footprintX != 0 && footprintZ != 0) {
    unit.footprintX = footprintX;
    unit.footprintZ = footprintZ;
  } else {
    TakeMovementFootprint(moveInfo, TextValue(unitInfo, "movementclass"), unit);
  }
  return unit;
}

std::vector<CatalogFeature> ReadCatalogFeatures(const TdfFile& file,
                                                const std::optional<std::string>& category) {
  std::vector<CatalogFeature> features;
  const TdfNode* root = file.GetRoot();
  if (!root) return features;
  for (int32_t i = 0; i < root->GetChildCount(); ++i) {
    const TdfNode& section = *root->GetChild(i);
    CatalogFeature feature;
    // Maps name their features by section name, so a cut one would stand for another.
    feature.name = section.GetNameText();
    if (!Fits(feature.name)) continue;
    if (const char* object = section.GetValue("object")) {
      std::optional<std::string> modelPath = CatalogPath("objects3d", object, ".3do");
      if (!modelPath) continue;
      feature.modelPath = std::move(*modelPath);
      feature.isModel = true;
    } else {
      std::optional<std::string> gafPath =
          CatalogPath("anims", section.GetValue("filename"), ".gaf");
      if (!gafPath) continue;
      feature.gafPath = std::move(*gafPath);
      feature.sequence = TextValue(section, "seqname");
    }
    feature.category = category ? *category : TextValue(section, "category");
    feature.world = TextValue(section, "world");
    feature.displayName = TextValueOr(section, "tedname", "description");
    feature.footprintX = section.GetInt("footprintx", 0);
    feature.footprintZ = section.GetInt("footprintz", 0);
    features.push_back(std::move(feature));
  }
  return features;
}
