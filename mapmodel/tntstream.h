#pragma once
// A terrain file of the current version read as its bytes arrive, straight into a
// map's grids, so the file is never held whole: a map package unpacks its terrain
// member a piece at a time into it. Only a file whose blocks lie in the order the
// writer lays them (header, heights, feature indices, name table, tile ids, columns
// and rows, minimap, radar) is read this way; for any other file the reader stops,
// and the caller reads the file whole, which tells a damaged file from one that is
// merely laid out otherwise. A file the reader finishes is one TntImage::Parse takes.
#include "mapmodel/maprecords.h"
#include "mapmodel/tntimage.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class TntStreamReader {
 public:
  // A file of that many bytes, read into the grids given (reused where large enough).
  TntStreamReader(uint64_t fileSize, std::vector<MapCell> cells, std::vector<MapTile> tiles);

  // Takes the next bytes of the file; false once it cannot be read this way.
  bool take(std::span<const uint8_t> bytes);
  // True once every byte of the file was taken and every block read.
  bool finished() const;

  int32_t width() const { return m_width; }
  int32_t height() const { return m_height; }
  int32_t waterHeight() const { return m_waterHeight; }
  const std::vector<TntFeatureName>& featureNames() const { return m_names; }
  // The largest feature index below the reserved range that a cell holds (-1: none).
  int32_t largestFeatureIndex() const { return m_largestIndex; }
  // The grids, row-major; cells hold the file's feature indices.
  std::vector<MapCell> takeCells() { return std::move(m_cells); }
  std::vector<MapTile> takeTiles() { return std::move(m_tiles); }

 private:
  enum class Block {
    Heights,
    Features,
    Names,
    TileIds,
    TileColumns,
    TileRows,
    MinimapHead,
    Minimap,
    RadarHead,
    Radar
  };
  struct Span {
    Block block;
    uint64_t offset;
    uint64_t size;
  };

  bool plan();
  // Lays a block out after the ones before it; false when it would overlap them or
  // leave the file.
  bool addBlock(Block block, int64_t offset, uint64_t size);
  // Takes bytes of the current block, `at` bytes into it.
  bool readBlock(const Span& span, uint64_t at, std::span<const uint8_t> bytes);
  // A picture's size from its 8-byte head: its pixels come next.
  bool addPicture(Block pixels, std::span<const uint8_t> head, uint64_t offset);
  // Takes feature indices `at` bytes into their block, each cell whole with its height.
  void readFeatures(uint64_t at, std::span<const uint8_t> bytes);
  // The cells from `first` on, from their heights and these whole indices.
  void storeCells(size_t first, std::span<const uint8_t> indices);
  void fail();

  uint64_t m_fileSize;
  uint64_t m_position = 0;
  bool m_failed = false;
  uint8_t m_header[TntImage::kHeaderSize] = {};
  std::vector<Span> m_plan;
  size_t m_next = 0;  // the block in m_plan being read or waited for
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_waterHeight = 0;
  int32_t m_nameCount = 0;
  int64_t m_minimapOffset = 0;
  int64_t m_radarOffset = 0;
  // Bytes of a block kept until it is whole: the name table, a picture head, the first
  // byte of a feature index cut by a piece's end. The heights, tile ids and tile
  // columns wait here as they came until the feature indices and tile rows meet them.
  std::vector<uint8_t> m_held;
  std::vector<uint8_t> m_heights;
  std::vector<uint8_t> m_tileIds;
  std::vector<uint8_t> m_columns;
  std::vector<TntFeatureName> m_names;
  int32_t m_largestIndex = -1;
  std::vector<MapCell> m_cells;
  std::vector<MapTile> m_tiles;
};
