/*
 * Builds at construction one named RGBA record for each world of the set that has both its palette
 * and its features palette. A world name finds its record regardless of letter case, and when
 * names repeat the first record wins.
 */
#include "tools/demodata/worldpalettes.h"

#include "mapmodel/textfield.h"
#include "platform/os/text.h"
#include "tools/demodata/palettes.h"

namespace demodata {

WorldPalettes::WorldPalettes(const DemoSet& set) {
  // The view keeps a world's palette only when the world has its "_features"
  // palette too.
  for (const WorldRecipe& world : set.worlds) {
    if (!world.hasPalette || !world.hasFeaturePalette) continue;
    NamedPaletteRGBA& record = m_palettes.emplace_back();
    CopyField(record.name, world.name);
    const Palette palette = WorldPalette(world.look);
    // Colour i fills bytes 4i to 4i + 2, so colour 3 lands in bytes 12 to 14.
    for (size_t i = 0; i < palette.size(); ++i) {
      record.colors[4 * i] = palette[i].red;
      record.colors[4 * i + 1] = palette[i].green;
      record.colors[4 * i + 2] = palette[i].blue;
    }
  }
}

const NamedPaletteRGBA* WorldPalettes::FindWorldPaletteRGBA(std::string_view world) const {
  for (const NamedPaletteRGBA& record : m_palettes) {
    if (os::equalNoCase(FieldText(record.name), world)) return &record;
  }
  return nullptr;
}

}  // namespace demodata
