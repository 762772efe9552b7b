// Feature types of the map and features placed on cells.
#include "mapmodel/mapdata.h"
#include "mapmodel/mapgamedata.h"
#include "mapmodel/textfield.h"
#include "platform/os/text.h"

#include <algorithm>

namespace {

bool fitsTypeName(std::string_view name) {
  return name.size() < FeatureType::kNameSize;
}

}  // namespace

void MapData::PlaceFeature(int32_t x, int32_t z, const char* file, const char* name,
                           const char* sequence, const char* palette, int32_t footprintX,
                           int32_t footprintZ) {
  if (x < 0 || z < 0 || x >= m_width || z >= m_height || !file) return;
  MapCell cell = GetCell(x, z);
  if (cell.featureId == kNoPlacementFeatureId) return;
  const uint16_t id = AddFeatureType(file, name, sequence, palette, footprintX, footprintZ);
  if (id == kNoFeature) return;
  cell.featureId = id;
  SetCell(x, z, cell);
}

uint16_t MapData::AddFeatureType(const char* file, const char* name, const char* sequence,
                                 const char* palette, int32_t footprintX, int32_t footprintZ) {
  if (!name || !fitsTypeName(name)) return kNoFeature;
  // Names are unique without regard to case, so the first match is the only one.
  const auto found = m_featureIdsByName.find(os::toLowerAscii(name));
  if (found != m_featureIdsByName.end()) return found->second;
  if (NextFeatureId() < 0) return kNoFeature;
  FeatureType type;
  CopyField(type.name, name);
  type.footprintX = footprintX;
  type.footprintZ = footprintZ;
  MakeFeatureSprite(type, file, sequence, palette);
  return AppendFeatureType(type);
}

uint16_t MapData::FindOrLoadFeatureType(std::string_view name) {
  if (!fitsTypeName(name)) return kNoFeature;
  const auto found = m_featureIdsByName.find(os::toLowerAscii(name));
  if (found != m_featureIdsByName.end()) return found->second;
  if (NextFeatureId() < 0) return kNoFeature;
  FeatureType type;
  CopyField(type.name, name);
  // A name the catalogue does not hold still gets a type, without size or texture,
  // so the cells that name it keep their feature.
  const auto source = m_gameData ? m_gameData->FindCatalogFeature(name) : std::nullopt;
  if (source) {
    type.footprintX = source->footprintX;
    type.footprintZ = source->footprintZ;
    if (!source->gafPath.empty())
      MakeFeatureSprite(type, source->gafPath.c_str(), source->sequence.c_str(),
                        source->world.c_str());
    else
      MakeFeatureSprite(type, source->modelPath.c_str(), nullptr, nullptr);
  }
  return AppendFeatureType(type);
}

void MapData::MakeFeatureSprite(FeatureType& type, const char* file, const char* sequence,
                                const char* palette) {
  SpriteTexture sprite;
  if (sequence) {
    sprite = CreateGafTexture(file, sequence, palette);
  } else {
    sprite = CreateFeatureModelTexture(file);
    // A rendered model stands centred over its footprint. 64-bit: footprints come
    // from the catalogue's data files.
    sprite.anchorX = int32_t((int64_t(sprite.width) + int64_t(type.footprintX) * 16) / 2);
    sprite.anchorY = int32_t((int64_t(sprite.height) + int64_t(type.footprintZ) * 16) / 2);
  }
  type.width = sprite.width;
  type.height = sprite.height;
  type.anchorX = sprite.anchorX;
  type.anchorY = sprite.anchorY;
  type.texture = sprite.texture;
  type.ownsTexture = sprite.texture && !sprite.shared;
}

int32_t MapData::NextFeatureId() const {
  // The smallest free id from the number of types up; below that only once the
  // range up to the reserved ids is used up, so no type ever gets a reserved id.
  const int32_t count = int32_t(m_featureTypes.size());
  for (int32_t id = count; id < kFirstReservedFeatureId; ++id) {
    if (m_featurePositions[size_t(id)] < 0) return id;
  }
  for (int32_t id = 0; id < std::min<int32_t>(count, kFirstReservedFeatureId); ++id) {
    if (m_featurePositions[size_t(id)] < 0) return id;
  }
  return -1;
}

uint16_t MapData::AppendFeatureType(FeatureType type) {
  const int32_t id = NextFeatureId();
  if (id < 0) {
    if (type.ownsTexture) ReleaseTexture(type.texture);
    return kNoFeature;
  }
  type.id = id;
  m_featurePositions[size_t(id)] = int32_t(m_featureTypes.size());
  m_featureIdsByName.emplace(os::toLowerAscii(type.name), uint16_t(id));
  m_featureTypes.push_back(type);
  return uint16_t(id);
}

const FeatureType* MapData::FindFeatureType(int32_t id) const {
  if (id < 0 || id >= kFirstReservedFeatureId) return nullptr;
  const int32_t position = m_featurePositions[size_t(id)];
  return position < 0 ? nullptr : &m_featureTypes[size_t(position)];
}

void MapData::RemoveFeatureType(int32_t id) {
  const FeatureType* found = FindFeatureType(id);
  if (!found) return;
  const size_t position = size_t(found - m_featureTypes.data());
  FeatureType& type = m_featureTypes[position];
  if (type.ownsTexture) ReleaseTexture(type.texture);
  m_featureTypes.erase(m_featureTypes.begin() + ptrdiff_t(position));
  IndexFeatureTypes();
  m_mayHoldUnknownFeatureIds = true;
}

void MapData::IndexFeatureTypes() {
  std::fill(m_featurePositions.begin(), m_featurePositions.end(), -1);
  m_featureIdsByName.clear();
  for (size_t i = 0; i < m_featureTypes.size(); ++i) {
    const FeatureType& type = m_featureTypes[i];
    m_featurePositions[size_t(type.id)] = int32_t(i);
    m_featureIdsByName.emplace(os::toLowerAscii(type.name), uint16_t(type.id));
  }
}
