// Terrain textures of map sections and sprite textures of GAF features. Every
// texture is ARGB 1555 without mipmaps or palette; sprites are transparent where
// they hold 0x7C1F.
#include "engine/surface.h"
#include "mapmodel/mapdata.h"
#include "mapmodel/mapgamedata.h"
#include "mapmodel/tntimage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kTilePixels = TileTexture::kTilePixels;
constexpr uint16_t kTransparentTexel = 0x7C1F;
// A one-pixel GAF frame stands for the view's default sprite, drawn at this size.
constexpr int32_t kDefaultSpriteSize = 64;

void CopyBlock(TerrainImage& image, int32_t fromX, int32_t fromY, int32_t toX, int32_t toY) {
  for (int32_t row = 0; row < kTilePixels; ++row) {
    const uint16_t* from = image.pixels.data() + size_t(fromY + row) * size_t(image.width) + fromX;
    uint16_t* to = image.pixels.data() + size_t(toY + row) * size_t(image.width) + toX;
    std::memcpy(to, from, kTilePixels * sizeof(uint16_t));
  }
}

// The picture of a section's first tile with the section's tiles moved into place:
// the picture's 32 x 32 blocks, row by row, take the section's tiles in order, and a
// tile that names another block of the picture gets that block copied over it. The
// copies run in place, in that order, so a later tile may copy a block an earlier one
// already replaced.
std::optional<TerrainImage> SectionImage(const TntImage& section) {
  if (section.tiles.empty()) return std::nullopt;
  std::optional<TerrainImage> image = LoadTerrainImage(section.tiles[0].jpegId);
  if (!image) return std::nullopt;
  const int32_t across = image->width / kTilePixels;
  const int32_t down = image->height / kTilePixels;
  size_t next = 0;
  for (int32_t i = 0; i < down; ++i) {
    for (int32_t j = 0; j < across && next < section.tiles.size(); ++j, ++next) {
      const MapTile& tile = section.tiles[next];
      if ((tile.column == j && tile.row == i) || tile.column >= across || tile.row >= down)
        continue;
      CopyBlock(*image, tile.column * kTilePixels, tile.row * kTilePixels, j * kTilePixels,
                i * kTilePixels);
    }
  }
  return image;
}

}  // namespace

ZephTexture MapData::CreateTerrainTexture(const TerrainImage& image) {
  if (!m_device) return nullptr;
  return m_device->CreateTexture(ZEPH_FORMAT_ARGB1555, image.width, image.height,
                                 image.pixels.data(), 0, nullptr);
}

ZephTexture MapData::CreateSectionTexture(const TntImage& section) {
  const std::optional<TerrainImage> image = SectionImage(section);
  return image ? CreateTerrainTexture(*image) : nullptr;
}

void MapData::AddSectionTexture(const TntImage& section) {
  if (section.width <= 0 || section.height <= 0 || section.tiles.empty() ||
      FindTileTexture(section.tiles[0].jpegId))
    return;
  std::optional<TerrainImage> image = SectionImage(section);
  if (!image) return;
  ZephTexture texture = CreateTerrainTexture(*image);
  if (!texture) return;
  // The texture is as large as the picture, its tile grid as large as the section.
  AddTileTexture({section.width * 16, section.height * 16, section.tiles[0].jpegId, section.width,
                  section.height, texture, std::move(*image)});
}

GafFramePtr MapData::ReadGafFrame(const char* file, const char* sequence) {
  if (!file || !sequence) return nullptr;
  GafFramePtr frame(GafFile::ReadFrame(file, sequence));
  // A run-length frame may claim any size in a few bytes; its sprite is drawn into a
  // buffer of that size, so frames beyond any sprite a map shows are refused.
  if (frame && (frame->width > kMaxSpriteSide || frame->height > kMaxSpriteSide)) return nullptr;
  return frame;
}

IndexedSprite MapData::DrawGafFrame(const GafFrame& frame) {
  IndexedSprite sprite{frame.width, frame.height, frame.transparentIndex, {}};
  sprite.pixels.assign(size_t(frame.width) * frame.height, frame.transparentIndex);
  if (sprite.pixels.empty()) return sprite;
  Surface surface;
  Surface::Attach(surface, frame.width, frame.height, frame.width, sprite.pixels.data());
  GafFrame placed = frame;
  placed.originX = 0;
  placed.originY = 0;
  GafFrame::Draw(surface, placed, 0, 0, 1);
  return sprite;
}

ZephTexture MapData::CreateSpriteTexture(const IndexedSprite& sprite, const uint16_t* colors) {
  if (!m_device || sprite.pixels.empty()) return nullptr;
  std::vector<uint16_t> texels(sprite.pixels.size());
  std::transform(sprite.pixels.begin(), sprite.pixels.end(), texels.begin(), [&](uint8_t index) {
    return index == sprite.transparentIndex ? kTransparentTexel : colors[index];
  });
  return m_device->CreateTexture(ZEPH_FORMAT_ARGB1555, sprite.width, sprite.height, texels.data(),
                                 0, nullptr);
}

SpriteTexture MapData::CreateGafTexture(const char* file, const char* sequence,
                                        const char* palette) {
  const GafFramePtr frame = ReadGafFrame(file, sequence);
  if (!frame) return {};
  if (frame->width == 1 && frame->height == 1) {
    return {m_gameData ? m_gameData->DefaultFeatureTexture() : nullptr,
            kDefaultSpriteSize,
            kDefaultSpriteSize,
            kDefaultSpriteSize / 2,
            kDefaultSpriteSize / 2,
            true};
  }
  SpriteTexture sprite{nullptr, frame->width, frame->height, frame->originX, frame->originY, false};
  const NamedPalette16* colors =
      m_gameData && palette ? m_gameData->FindWorldFeaturePalette(palette) : nullptr;
  if (colors) sprite.texture = CreateSpriteTexture(DrawGafFrame(*frame), colors->colors);
  return sprite;
}
