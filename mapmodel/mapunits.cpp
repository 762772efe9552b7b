// Placed units and buildings, players' start positions and the use-only list.
#include "mapmodel/mapdata.h"
#include "mapmodel/scenariofile.h"
#include "mapmodel/textfield.h"
#include "platform/os/messagebox.h"
#include "platform/os/text.h"

#include <algorithm>
#include <limits>

namespace {

// Brings a 64-bit value into int32 range: 3,000,000,000 becomes 2,147,483,647.
int32_t saturate(int64_t value) {
  return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

// The cells a footprint covers: columns left up to right and rows top up to bottom,
// right and bottom exclusive. 64-bit: footprints come from the catalogue's data files.
struct Footprint {
  int64_t left, top, right, bottom;
};

// The footprint is placed around x and z with right = x + footprintX / 2 and left = right -
// footprintX. For x = 10 and footprintX = 5, right is 12 and left is 7, so columns 7 to 11 are
// covered. A negative size gives left greater than right.
Footprint footprintOf(int32_t x, int32_t z, int32_t footprintX, int32_t footprintZ) {
  const int64_t right = int64_t(x) + footprintX / 2;
  const int64_t bottom = int64_t(z) + footprintZ / 2;
  return {right - footprintX, bottom - footprintZ, right, bottom};
}

// The rectangle two units are compared by. Its right and bottom edges count as
// covered, so two footprints sharing an edge overlap and neighbours stand at least
// one cell apart.
SurfaceRect overlapRect(const Footprint& f) {
  // min and max put the edges of a negative-sized footprint back in order, and saturate keeps the
  // 64-bit edges in int32 range.
  return {saturate(std::min(f.left, f.right)), saturate(std::min(f.top, f.bottom)),
          saturate(std::max(f.left, f.right)), saturate(std::max(f.top, f.bottom))};
}

}  // namespace

void MapData::PlaceUnit(const char* modelFile, const char* side, int32_t x, int32_t z,
                        int32_t footprintX, int32_t footprintZ, int32_t player, int32_t skipSlope,
                        int32_t maxSlope) {
  if (player < 0) {
    os::messageBox("Please select a Player before placing units", "", os::kButtonsOk);
    return;
  }
  // A refusal is silent here; CheckUnitPlacement tells the reason.
  if (!modelFile || !side || !CanPlaceUnit(x, z, footprintX, footprintZ, skipSlope, maxSlope))
    return;
  const SpriteTexture sprite = CreateUnitTexture(modelFile, side);
  PlacedUnit unit;
  CopyField(unit.unitName, ObjectNameOf(modelFile));
  unit.x = x;
  // x and z were checked to lie inside the map, so the cell exists.
  unit.y = GetCell(x, z).height;
  unit.z = z;
  unit.player = player;
  // The unit's drawn size comes from its sprite, while its footprint is kept for the overlap test.
  unit.width = sprite.width;
  unit.height = sprite.height;
  unit.footprintX = footprintX;
  unit.footprintZ = footprintZ;
  unit.texture = sprite.texture;
  m_units.push_back(unit);
}

bool MapData::CanPlaceUnit(int32_t x, int32_t z, int32_t footprintX, int32_t footprintZ,
                           int32_t skipSlope, int32_t maxSlope) const {
  return CheckUnitPlacement(x, z, footprintX, footprintZ, skipSlope, maxSlope).Allowed();
}

MapData::UnitPlacement MapData::CheckUnitPlacement(int32_t x, int32_t z, int32_t footprintX,
                                                   int32_t footprintZ, int32_t skipSlope,
                                                   int32_t maxSlope) const {
  using Refusal = UnitPlacement::Refusal;
  // Only the unit's own cell is checked for every unit. The footprint's edges are checked only in
  // the ground test, which buildings take.
  if (x < 0 || z < 0 || x >= m_width || z >= m_height) return {Refusal::OutsideMap};
  const Footprint footprint = footprintOf(x, z, footprintX, footprintZ);
  // Mobile units skip the ground tests; buildings need flat ground inside the map.
  if (skipSlope == 0 && footprint.left < footprint.right && footprint.top < footprint.bottom) {
    // This check also keeps the int32 casts in GetCell below in range.
    if (footprint.left < 0 || footprint.top < 0 || footprint.right > m_width ||
        footprint.bottom > m_height)
      return {Refusal::OutsideMap};
    int32_t lowest = 255;
    int32_t highest = 0;
    for (int64_t row = footprint.top; row < footprint.bottom; ++row) {
      for (int64_t column = footprint.left; column < footprint.right; ++column) {
        const int32_t height = GetCell(int32_t(column), int32_t(row)).height;
        lowest = std::min(lowest, height);
        highest = std::max(highest, height);
      }
    }
    // With heights 10, 14 and 12 under the footprint and a maxSlope of 3, the difference is 14 -
    // 10 = 4, so the unit is refused as too steep.
    if (highest - lowest > maxSlope) return {Refusal::TooSteep};
  }
  const SurfaceRect candidate = overlapRect(footprint);
  // Footprints of placed units are worked out again from their stored position. The first unit
  // that overlaps, in list order, is reported by its index.
  const auto overlapped = std::find_if(m_units.begin(), m_units.end(), [&](const PlacedUnit& unit) {
    const Footprint placed = footprintOf(unit.x, unit.z, unit.footprintX, unit.footprintZ);
    return IntersectRect(candidate, overlapRect(placed)).has_value();
  });
  if (overlapped == m_units.end()) return {};
  return {Refusal::Overlaps, int32_t(overlapped - m_units.begin())};
}

std::optional<SurfaceRect> MapData::IntersectRect(const SurfaceRect& a, const SurfaceRect& b) {
  const SurfaceRect common{std::max(a.left, b.left), std::max(a.top, b.top),
                           std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Uses > and not >=, so rectangles meeting at an edge give a common rectangle of zero width:
  // (0,0,5,5) and (5,2,9,9) give (5,2,5,5), which counts as an overlap.
  if (common.left > common.right || common.top > common.bottom) return std::nullopt;
  return common;
}

void MapData::RemoveUnit(size_t index) {
  // An index out of range is ignored.
  if (index >= m_units.size()) return;
  ReleaseTexture(m_units[index].texture);
  // Units after it move down one place, so an index taken earlier, such as one from
  // CheckUnitPlacement, no longer points at the same unit.
  m_units.erase(m_units.begin() + ptrdiff_t(index));
}

void MapData::SetStartPosition(int32_t x, int32_t z, int32_t playerIndex) {
  if (playerIndex < 0) {
    os::messageBox("Please select a Player before placing start positions", "", os::kButtonsOk);
    return;
  }
  if (playerIndex >= kPlayerCount) return;
  // Callers pass a 0-based index, but entries store a 1-based player number: index 2 is stored as
  // player 3.
  const int32_t player = playerIndex + 1;
  const auto found =
      std::find_if(m_startPositions.begin(), m_startPositions.end(),
                   [&](const StartPosition& start) { return start.player == player; });
  // A player that already has a start position has it moved there, and it keeps its marker.
  if (found != m_startPositions.end()) {
    found->x = x;
    found->z = z;
    return;
  }
  m_startPositions.push_back({x, z, player, m_playerMarkers[playerIndex]});
}

// Takes the 1-based number stored in the entry, not the index SetStartPosition takes.
void MapData::RemoveStartPosition(int32_t playerNumber) {
  const auto found =
      std::find_if(m_startPositions.begin(), m_startPositions.end(),
                   [&](const StartPosition& start) { return start.player == playerNumber; });
  if (found != m_startPositions.end()) m_startPositions.erase(found);
}

void MapData::AddUseOnlyEntries(std::span<const UseOnlyEntry> entries) {
  // Names are appended with no check for duplicates. SetUseOnlyAllowed and ReadUseOnly both reach
  // only the first entry with a name.
  m_useOnly.insert(m_useOnly.end(), entries.begin(), entries.end());
}

void MapData::SetUseOnlyAllowed(std::string_view name, bool allowed) {
  // Nothing changes while all units are allowed, the same guard the use-only file's read and write
  // keep.
  if (m_useAllUnits) return;
  const auto found = std::find_if(
      m_useOnly.begin(), m_useOnly.end(),
      [&](const UseOnlyEntry& entry) { return os::equalNoCase(entry.unitName, name); });
  if (found != m_useOnly.end()) found->allowed = allowed ? 1 : 0;
}

void MapData::SetUseOnlyAllowedAt(size_t index, bool allowed) {
  if (m_useAllUnits || index >= m_useOnly.size()) return;
  m_useOnly[index].allowed = allowed ? 1 : 0;
}
