#include "editor/palettetables.h"

#include "editor/dataarchives.h"
#include "engine/pcx.h"
#include "gamefs/qovafilesystem.h"
#include "gamefs/tdffile.h"
#include "mapmodel/textfield.h"
#include "platform/os/text.h"

#include <string>

namespace {

// Appends both forms of the palette file; false when it does not load. A name longer
// than its field is not stored cut, where it would match another world or side.
bool AddPalette(const std::string& path, std::string_view name, std::string_view prefix,
                std::vector<NamedPaletteRGBA>& rgba, std::vector<NamedPalette16>& sixteen) {
  NamedPaletteRGBA record;
  if (!Pcx::LoadPalette(path.c_str(), record.colors)) return false;
  if (!FitsField(record.name, name) || !FitsField(record.prefix, prefix)) return true;
  CopyField(record.name, name);
  CopyField(record.prefix, prefix);
  NamedPalette16& colors16 = sixteen.emplace_back();
  CopyField(colors16.name, name);
  CopyField(colors16.prefix, prefix);
  PaletteTo555(record.colors, colors16.colors);
  rgba.push_back(record);
  return true;
}

template <typename Record>
const Record* FindNamed(const std::vector<Record>& table, std::string_view name, bool byPrefix) {
  for (const Record& record : table) {
    if (os::equalNoCase(FieldText(record.name), name) ||
        (byPrefix && os::equalNoCase(FieldText(record.prefix), name)))
      return &record;
  }
  return nullptr;
}

}  // namespace

void PaletteTables::LoadWorlds() {
  for (const std::string& world : ListWorlds()) {
    // A world name makes a file name here, so one with a folder in it is no world.
    if (!QovaFileSystem::IsPlainFileName(world.c_str())) continue;
    if (!AddPalette("palettes\\" + world + "_features.pcx", world, "", m_worldFeaturesRGBA,
                    m_worldFeatures16)) {
      continue;
    }
    AddPalette("palettes\\" + world + ".pcx", world, "", m_worldsRGBA, m_worlds16);
  }
  LoadSides();
}

// SIDE0, SIDE1, ... up to the number of sections; a side whose palette is missing ends
// the reading.
void PaletteTables::LoadSides() {
  TdfFile file;
  if (!file.Load("gamedata\\sidedata.tdf", false) || !file.GetRoot()) return;
  const int32_t count = file.GetRoot()->GetChildCount();
  for (int32_t i = 0; i < count; ++i) {
    const TdfNode* side = file.GetRoot()->FindChild(("SIDE" + std::to_string(i)).c_str());
    if (!side) continue;
    const char* value = side->GetValue("palette");
    std::string palette = std::string("palettes\\") + (value ? value : "");
    palette.replace(palette.size() - std::min<size_t>(3, palette.size()), 3, "pcx");
    const char* prefix = side->GetValue("nameprefix");
    const char* name = side->GetValue("name");
    if (!AddPalette(palette, name ? name : "", prefix ? prefix : "", m_sidesRGBA, m_sides16))
      return;
  }
}

const NamedPalette16* PaletteTables::FindWorldFeaturePalette(std::string_view world) const {
  return FindNamed(m_worldFeatures16, world, false);
}
const NamedPaletteRGBA* PaletteTables::FindWorldFeaturePaletteRGBA(std::string_view world) const {
  return FindNamed(m_worldFeaturesRGBA, world, false);
}
const NamedPalette16* PaletteTables::FindWorldPalette(std::string_view world) const {
  return FindNamed(m_worlds16, world, false);
}
const NamedPaletteRGBA* PaletteTables::FindWorldPaletteRGBA(std::string_view world) const {
  return FindNamed(m_worldsRGBA, world, false);
}
const NamedPalette16* PaletteTables::FindSidePalette(std::string_view side) const {
  return FindNamed(m_sides16, side, true);
}
const NamedPaletteRGBA* PaletteTables::FindSidePaletteRGBA(std::string_view side) const {
  return FindNamed(m_sidesRGBA, side, true);
}
