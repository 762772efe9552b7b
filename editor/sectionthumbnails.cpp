// The pictures of the section view's thumbnails, made on its worker thread: a map
// section's minimap with its block lines, a feature's sprite, a rendered model. Each
// comes out as a 24-bit image coloured with the palette the game data gives it.
#include "editor/landrithview.h"
#include "editor/sectionview.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/tntimage.h"

#include <cstdio>

namespace {

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

QRgb PaletteColour(const NamedPaletteRGBA* palette, uint8_t index) {
  if (!palette) return kBlack;
  const uint8_t* entry = palette->colors + size_t(index) * 4;
  return qRgb(entry[0], entry[1], entry[2]);
}

// An 8-bit picture coloured through the palette, with `transparent` (when given)
// shown black.
QImage Colour(const uint8_t* pixels, int32_t width, int32_t height, size_t pitch,
              const NamedPaletteRGBA* palette, int transparent) {
  QImage image(width, height, QImage::Format_RGB888);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = pixels + size_t(y) * pitch;
    for (int32_t x = 0; x < width; ++x)
      image.setPixel(x, y, row[x] == transparent ? kBlack : PaletteColour(palette, row[x]));
  }
  return image;
}

// What a thumbnail of a section that cannot be shown says under the placeholder.
std::string sectionFaultCaption(TntStatus status, int32_t version) {
  char text[48];
  switch (status) {
    case TntStatus::UnknownVersion:
      std::snprintf(text, sizeof text, "Unknown version 0x%08x", uint32_t(version));
      return text;
    case TntStatus::Damaged: return "Damaged terrain file";
    default: return "Missing terrain file";
  }
}

}  // namespace

QImage CSectionView::RenderSection(const char* path, const char* world, std::string* fault) {
  const LoadedTnt loaded = LoadTnt(path);
  if (!loaded.Ok()) {
    if (fault) *fault = sectionFaultCaption(loaded.status, loaded.image.version);
    return {};
  }
  const TntImage& section = loaded.image;
  if (!section.minimap) return {};
  const TntPicture& minimap = *section.minimap;
  if (minimap.width <= 0 || minimap.height <= 0) return {};
  const NamedPaletteRGBA* palette =
      g_pLandrithView ? g_pLandrithView->GameData().FindWorldPaletteRGBA(world) : nullptr;
  QImage image = Colour(minimap.pixels.data(), minimap.width, minimap.height, size_t(minimap.width),
                        palette, -1);

  // White dotted lines between the section's blocks of 16 x 16 cells.
  const int32_t blocksDown = section.height / 16;
  for (int32_t k = 1; k < blocksDown; ++k) {
    const int32_t y = k * (minimap.height / blocksDown);
    for (int32_t x = 0; x < minimap.width; x += 4) image.setPixel(x, y, kWhite);
  }
  const int32_t blocksAcross = section.width / 16;
  for (int32_t k = 1; k < blocksAcross; ++k) {
    const int32_t x = k * (minimap.width / blocksAcross);
    for (int32_t y = 0; y < minimap.height; y += 4) image.setPixel(x, y, kWhite);
  }
  return image;
}

QImage CSectionView::RenderFeature(const char* gafFile, const char* sequence, const char* world) {
  const GafFramePtr frame = MapData::ReadGafFrame(gafFile, sequence);
  if (!frame) return {};
  const IndexedSprite sprite = MapData::DrawGafFrame(*frame);
  if (sprite.width <= 0 || sprite.height <= 0) return {};
  const NamedPaletteRGBA* palette =
      g_pLandrithView ? g_pLandrithView->GameData().FindWorldFeaturePaletteRGBA(world) : nullptr;
  return Colour(sprite.pixels.data(), sprite.width, sprite.height, size_t(sprite.width), palette,
                sprite.transparentIndex);
}

QImage CSectionView::RenderModel(const char* modelFile, const char* side) {
  if (!modelFile || !side) return {};
  const std::optional<IndexedSprite> sprite = MapData::RenderModel(modelFile);
  if (!sprite || sprite->width <= 0 || sprite->height <= 0) return {};
  const NamedPaletteRGBA* palette =
      g_pLandrithView ? g_pLandrithView->GameData().FindSidePaletteRGBA(side) : nullptr;
  return Colour(sprite->pixels.data(), sprite->width, sprite->height, size_t(sprite->width),
                palette, sprite->transparentIndex);
}
