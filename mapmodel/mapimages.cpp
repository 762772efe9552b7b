// The minimap and the radar image: the terrain reduced to palette indices of the
// map's world, as the radar view shows them and the terrain file stores them. The
// colours come from the map's own copies of its terrain pictures, never from device
// textures. The index chosen for each colour is stored in files, so the palette sort
// and the colour search keep their order, ties included.
#include "mapmodel/mapdata.h"
#include "mapmodel/mapgamedata.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

constexpr int32_t kTilePixels = TileTexture::kTilePixels;
// The colour search looks only at palette entries this close in brightness.
constexpr int32_t kBrightnessWindow = 40;
// The radar leaves out the map's last tile column and last four tile rows, which lie
// outside the game's area.
constexpr int32_t kRadarSkippedColumns = 1;
constexpr int32_t kRadarSkippedRows = 4;

struct Rgb {
  int32_t red, green, blue;
};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

// The mean colour of a block of a terrain picture's pixels (at most 32 x 32), each
// channel widened to the top of a byte and averaged by integer division. Four texels
// at a time: each channel of each texel gets a 16-bit lane of its own, which holds
// the channel's sum over a whole block (at most 256 x 31).
Rgb MeanColour(const TerrainImage& image, int32_t x, int32_t y, int32_t columns, int32_t rows) {
  constexpr uint64_t kLanes = 0x001F001F001F001Full;
  uint64_t red4 = 0, green4 = 0, blue4 = 0;
  uint32_t red = 0, green = 0, blue = 0;
  const int32_t wide = columns & ~3;
  for (int32_t row = 0; row < rows; ++row) {
    const uint16_t* pixel = image.pixels.data() + size_t(y + row) * size_t(image.width) + size_t(x);
    for (int32_t column = 0; column < wide; column += 4) {
      uint64_t four;
      std::memcpy(&four, pixel + column, sizeof four);
      blue4 += four & kLanes;
      green4 += (four >> 5) & kLanes;
      red4 += (four >> 10) & kLanes;
    }
    for (int32_t column = wide; column < columns; ++column) {
      const uint32_t p = pixel[column];
      blue += p & 0x1F;
      green += (p >> 5) & 0x1F;
      red += (p >> 10) & 0x1F;
    }
  }
  // The four lanes added up land in the top lane.
  const auto lanes = [](uint64_t sums) { return uint32_t((sums * 0x0001000100010001ull) >> 48); };
  red += lanes(red4);
  green += lanes(green4);
  blue += lanes(blue4);
  const uint32_t count = uint32_t(columns) * uint32_t(rows);
  return {int32_t(red * 8 / count), int32_t(green * 8 / count), int32_t(blue * 8 / count)};
}

// Reads the terrain at map pixels for one image: which tile lies there, and the
// colour of its texture from that pixel on. Consecutive samples mostly fall into
// one picture, so the last texture found is kept.
class TerrainSampler {
 public:
  explicit TerrainSampler(const MapData& map) : m_map(map) {}

  // The tile under map pixel (px, py), or null outside the tile grid.
  const MapTile* TileAt(int32_t px, int32_t py) const {
    if (px < 0 || py < 0) return nullptr;
    const int32_t column = px / kTilePixels;
    const int32_t row = py / kTilePixels;
    if (column >= m_map.TilesAcross() || row >= m_map.TilesDown()) return nullptr;
    return &m_map.Tiles()[size_t(row) * size_t(m_map.TilesAcross()) + size_t(column)];
  }

  // The mean colour of up to span x span pixels of the tile's texture from map
  // pixel (px, py) on, cut at the tile's edge; `missing` when the tile has none.
  Rgb Colour(const MapTile& tile, int32_t px, int32_t py, int32_t span, Rgb missing) {
    if (!m_texture || m_texture->jpegId != tile.jpegId)
      m_texture = m_map.FindTileTexture(tile.jpegId);
    if (!m_texture || !m_texture->HoldsTile(tile.column, tile.row)) return missing;
    const int32_t inX = px % kTilePixels;
    const int32_t inY = py % kTilePixels;
    return MeanColour(m_texture->image, tile.column * kTilePixels + inX,
                      tile.row * kTilePixels + inY, std::min(span, kTilePixels - inX),
                      std::min(span, kTilePixels - inY));
  }

 private:
  const MapData& m_map;
  const TileTexture* m_texture = nullptr;
};

// The colour search with the last answer kept: neighbouring pixels often average to
// the same colour, and every tile without texture gives the same one. A single
// texel's colour (every channel a multiple of 8) is looked up in the map's table of
// answers for the current palette.
class NearestColour {
 public:
  NearestColour(const MapData& map, std::span<int16_t> texelColours)
      : m_map(map), m_texelColours(texelColours) {}
  uint8_t operator()(const Rgb& colour) {
    if (((colour.red | colour.green | colour.blue) & 7) == 0) {
      int16_t& known = m_texelColours[size_t(colour.red >> 3) << 10 |
                                      size_t(colour.green >> 3) << 5 | size_t(colour.blue >> 3)];
      if (known < 0) known = m_map.FindNearestColour(colour.red, colour.green, colour.blue);
      return uint8_t(known);
    }
    if (!m_known || colour.red != m_last.red || colour.green != m_last.green ||
        colour.blue != m_last.blue) {
      m_index = m_map.FindNearestColour(colour.red, colour.green, colour.blue);
      m_last = colour;
      m_known = true;
    }
    return m_index;
  }

 private:
  const MapData& m_map;
  std::span<int16_t> m_texelColours;
  Rgb m_last{};
  uint8_t m_index = 0;
  bool m_known = false;
};

// The whole part of a scale, at least 1: the side of the square a sample averages.
int32_t SampleSpan(float scale) {
  return std::clamp(int32_t(scale), 1, kTilePixels);
}

}  // namespace

bool MapData::BuildMinimap(const char* world, bool fast) {
  LoadRadarPalette(world);
  // Map pixels per minimap pixel, the same both ways so the map keeps its shape.
  const float scale = std::max(float(TilesAcross() * kTilePixels) / float(kMinimapSize),
                               float(TilesDown() * kTilePixels) / float(kMinimapSize));
  const int32_t span = fast ? 1 : SampleSpan(scale);
  TerrainSampler terrain(*this);
  NearestColour nearest(*this, m_texelColours);
  for (int32_t r = 0; r < kMinimapSize; ++r) {
    const int32_t py = int32_t(float(r) * scale);
    for (int32_t c = 0; c < kMinimapSize; ++c) {
      const int32_t px = int32_t(float(c) * scale);
      const MapTile* tile = terrain.TileAt(px, py);
      if (!tile) continue;  // beyond a map narrower than it is high: left as it was
      m_minimap[size_t(r) * kMinimapSize + size_t(c)] =
          nearest(terrain.Colour(*tile, px, py, span, kBlack));
    }
  }
  m_minimapWidth = kMinimapSize;
  m_minimapHeight = kMinimapSize;
  return true;
}

bool MapData::BuildRadarImage(const char* world) {
  m_radarWidth = 0;
  m_radarHeight = 0;
  LoadRadarPalette(world);
  const int32_t across = TilesAcross() - kRadarSkippedColumns;
  const int32_t down = TilesDown() - kRadarSkippedRows;
  const float scale = std::max(float(across * kTilePixels) / float(kRadarWidth),
                               float(down * kTilePixels) / float(kRadarHeight));
  const int32_t span = SampleSpan(scale);
  TerrainSampler terrain(*this);
  NearestColour nearest(*this, m_texelColours);
  for (int32_t i = 0; i < kRadarHeight; ++i) {
    const int32_t py = int32_t(float(i) * scale);
    for (int32_t j = 0; j < kRadarWidth; ++j) {
      const int32_t px = int32_t(float(j) * scale);
      const MapTile* tile = terrain.TileAt(px, py);
      if (!tile || px / kTilePixels >= across || py / kTilePixels >= down) continue;
      // The sizes stored with the image are the largest indices that got a colour.
      m_radarWidth = std::max(m_radarWidth, j);
      m_radarHeight = std::max(m_radarHeight, i);
      m_radar[size_t(i) * kRadarWidth + size_t(j)] =
          nearest(terrain.Colour(*tile, px, py, span, kWhite));
    }
  }
  return true;
}

void MapData::LoadRadarPalette(const char* world) {
  const NamedPaletteRGBA* palette =
      m_gameData && world ? m_gameData->FindWorldPaletteRGBA(world) : nullptr;
  uint8_t colours[sizeof m_palette] = {};
  if (palette) std::memcpy(colours, palette->colors, sizeof colours);
  // The same palette sorts the same way and keeps its answers.
  if (m_paletteLoaded && std::memcmp(colours, m_palette, sizeof colours) == 0) return;
  std::memcpy(m_palette, colours, sizeof m_palette);
  for (int32_t i = 0; i < 256; ++i) {
    m_brightness[i] = m_palette[4 * i] + m_palette[4 * i + 1] + m_palette[4 * i + 2];
    m_brightnessOrder[i] = uint8_t(i);
  }
  // An exchange sort: equal brightnesses end in the order it leaves them, which the
  // colour search's ties and so the stored images depend on.
  for (int32_t p = 0; p < 255; ++p) {
    for (int32_t q = p + 1; q < 256; ++q) {
      if (m_brightness[q] < m_brightness[p]) {
        std::swap(m_brightness[p], m_brightness[q]);
        std::swap(m_brightnessOrder[p], m_brightnessOrder[q]);
      }
    }
  }
  m_texelColours.assign(size_t(1) << 15, -1);
  m_paletteLoaded = true;
}

uint8_t MapData::FindNearestColour(int32_t red, int32_t green, int32_t blue) const {
  const int32_t sum = red + green + blue;
  // The entries are sorted by brightness: the window starts at the first one not
  // darker than it.
  const int32_t* const begin = m_brightness;
  const int32_t* const end = m_brightness + 256;
  int32_t position = int32_t(std::lower_bound(begin, end, sum - kBrightnessWindow) - begin);
  int32_t best = -1;
  int32_t bestDistance = 0;
  for (; position < 256 && m_brightness[position] <= sum + kBrightnessWindow; ++position) {
    const uint8_t* entry = m_palette + 4 * m_brightnessOrder[position];
    const int32_t dr = red - entry[0], dg = green - entry[1], db = blue - entry[2];
    const int32_t distance = dr * dr + dg * dg + db * db;
    if (best < 0 || distance < bestDistance) {
      best = position;
      bestDistance = distance;
    }
  }
  if (best >= 0) return m_brightnessOrder[best];
  // Nothing in the window: the first entry brighter than it, else the darkest.
  return m_brightnessOrder[position < 256 ? position : 0];
}
