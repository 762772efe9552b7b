#pragma once
// The one map being edited: its cell and tile grids, the terrain textures and feature
// types in use, placed units, start positions, the use-only list, the mission texts,
// the minimap and radar image and the zoom. Only the user-interface thread uses it;
// every texture it makes belongs to it and goes back through the rendering device.
#include "engine/gaffile.h"
#include "engine/surfacerect.h"
#include "mapmodel/gridcopy.h"
#include "mapmodel/maprecords.h"
#include "mapmodel/packagecheck.h"
#include "mapmodel/packagestamp.h"
#include "mapmodel/savefailure.h"
#include "renderer/zephdevice.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class MapGameData;
struct PackageTarget;
class QovaBundle;
class TdfFile;
struct ModelNode;
struct FeatureRemap;
struct TntFeatureName;
struct TntImage;

// A sprite texture made for a feature type or a placed unit.
struct SpriteTexture {
  ZephTexture texture = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t anchorX = 0;
  int32_t anchorY = 0;
  bool shared = false;  // the view's default feature texture: used, never released
};

// An 8-bit sprite picture before it becomes a texture or a thumbnail: palette
// indices in rows of width, one of them standing for "transparent".
struct IndexedSprite {
  int32_t width = 0;
  int32_t height = 0;
  uint8_t transparentIndex = 0;
  std::vector<uint8_t> pixels;
};

struct GafFrameFree {
  void operator()(GafFrame* frame) const { GafFile::FreeFrame(frame); }
};
using GafFramePtr = std::unique_ptr<GafFrame, GafFrameFree>;

class MapData {
 public:
  static constexpr int32_t kCellsPerUnit = 32;  // a unit is 512 pixels
  // The largest map the editor holds: 64 x 64 units, 2048 x 2048 cells. Its cell grid
  // takes 16 MiB, its tile grid 8 MiB and its terrain file about 19 MB.
  static constexpr int32_t kMaxUnits = 64;
  static constexpr int32_t kMaxCells = kMaxUnits * kCellsPerUnit;
  static constexpr int32_t kPlayerCount = 8;
  static constexpr int32_t kMinimapSize = 126;
  static constexpr int32_t kRadarWidth = 512;
  static constexpr int32_t kRadarHeight = 432;
  static constexpr size_t kNameSize = 256;
  // The land lasso copies and pastes blocks of 16 x 16 cells (256 pixels), the
  // squares the view snaps pastes to.
  static constexpr int32_t kBlockCells = 16;

  // Loads the texture bank's "textures\" folder for the model renders and makes the
  // seam texture. The markers are the view's (index = player 0-7) and stay its own;
  // the game data (may be null) answers catalogue, palette and default-sprite lookups.
  MapData(IZephDevice* device, const char* name, const char* worldName,
          const ZephTexture playerMarkers[kPlayerCount], MapGameData* gameData);
  ~MapData();
  MapData(const MapData&) = delete;
  MapData& operator=(const MapData&) = delete;

  // --- Life cycle ---
  void Clear();
  // A new map of that many cells (even, at least one unit, at most kMaxCells each
  // way). A size out of range changes nothing and returns false.
  bool New(int32_t widthCells, int32_t heightCells);
  // New size in units (1 to kMaxUnits); out of range changes nothing, false.
  bool Resize(int32_t widthUnits, int32_t heightUnits);
  // Even, above 0 and at most kMaxCells each way: the sizes a terrain file may give.
  static bool IsValidSize(int64_t widthCells, int64_t heightCells);

  int32_t Width() const { return m_width; }  // cells
  int32_t Height() const { return m_height; }
  int32_t TilesAcross() const { return m_width / 2; }
  int32_t TilesDown() const { return m_height / 2; }

  // --- Cells ---
  // Negative coordinates read as 0; beyond the right or bottom edge the cell is 0.
  MapCell GetCell(int32_t x, int32_t z) const;
  // Coordinates are clamped into the map; an empty map changes nothing.
  void SetCell(int32_t x, int32_t z, const MapCell& cell);
  // Tile coordinates (one tile per 2 x 2 cells) are clamped into the tile grid; an
  // empty map changes nothing.
  void SetTile(int32_t x, int32_t z, const MapTile& tile);
  std::span<const MapCell> Cells() const { return m_cells; }  // row-major
  std::span<const MapTile> Tiles() const { return m_tiles; }  // row-major
  // Every height in decimal, no separator within a row, "\n" after each row.
  bool DumpHeights(const char* path) const;

  // --- Features ---
  // Puts the feature type of that name (made when absent) on the cell; nothing
  // outside the map, without a file, on a cell marked kNoPlacementFeatureId, or
  // when no feature id is left.
  void PlaceFeature(int32_t x, int32_t z, const char* file, const char* name, const char* sequence,
                    const char* palette, int32_t footprintX, int32_t footprintZ);
  // The id of the type of that name, made from the sprite source when absent;
  // kNoFeature when the name does not fit or every id is taken.
  uint16_t AddFeatureType(const char* file, const char* name, const char* sequence,
                          const char* palette, int32_t footprintX, int32_t footprintZ);
  // The same, with the sprite source taken from the item catalogue (terrain files and
  // sections name their features only).
  uint16_t FindOrLoadFeatureType(std::string_view name);
  const FeatureType* FindFeatureType(int32_t id) const;
  // Drops the type and its texture (the view, once no cell holds the id any more).
  void RemoveFeatureType(int32_t id);
  std::span<const FeatureType> FeatureTypes() const { return m_featureTypes; }

  // --- Units ---
  // Appends a unit rendered from the model with the side's palette; player < 0 shows
  // a message; a refused place is silent.
  void PlaceUnit(const char* modelFile, const char* side, int32_t x, int32_t z, int32_t footprintX,
                 int32_t footprintZ, int32_t player, int32_t skipSlope, int32_t maxSlope);
  bool CanPlaceUnit(int32_t x, int32_t z, int32_t footprintX, int32_t footprintZ, int32_t skipSlope,
                    int32_t maxSlope) const;
  // Why a unit may not stand there, for the user: its reference cell (or a building's
  // footprint) lies outside the map, the ground under a building is too steep, or its
  // footprint overlaps a placed unit (the first in the list).
  struct UnitPlacement {
    enum class Refusal { None, OutsideMap, TooSteep, Overlaps };
    Refusal refusal = Refusal::None;
    int32_t overlappedUnit = -1;  // index into Units() for Overlaps

    bool Allowed() const { return refusal == Refusal::None; }
  };
  UnitPlacement CheckUnitPlacement(int32_t x, int32_t z, int32_t footprintX, int32_t footprintZ,
                                   int32_t skipSlope, int32_t maxSlope) const;
  // Inclusive on all sides; rectangles that only touch overlap.
  static std::optional<SurfaceRect> IntersectRect(const SurfaceRect& a, const SurfaceRect& b);
  // The view and the unit dialog edit placed units in place.
  std::vector<PlacedUnit>& Units() { return m_units; }
  const std::vector<PlacedUnit>& Units() const { return m_units; }
  // Removes the unit and releases its texture; later units move down.
  void RemoveUnit(size_t index);

  // --- Start positions ---
  // playerIndex 0-7; below 0 shows a message, above 7 is ignored.
  void SetStartPosition(int32_t x, int32_t z, int32_t playerIndex);
  void RemoveStartPosition(int32_t playerNumber);  // 1-8
  std::vector<StartPosition>& StartPositions() { return m_startPositions; }
  const std::vector<StartPosition>& StartPositions() const { return m_startPositions; }

  // --- Use-only list ---
  void AddUseOnlyEntries(std::span<const UseOnlyEntry> entries);
  void SetUseOnlyAllowed(std::string_view name, bool allowed);
  // The same for the entry at that index of the list; an index past its end changes
  // nothing. For callers that show the list: names may repeat in it.
  void SetUseOnlyAllowedAt(size_t index, bool allowed);
  void SetUseAllUnits(bool flag) { m_useAllUnits = flag; }
  bool UseAllUnits() const { return m_useAllUnits; }
  std::span<const UseOnlyEntry> UseOnly() const { return m_useOnly; }

  // --- Other ---
  void SetZoom(float factor) { m_zoom = factor; }
  float Zoom() const { return m_zoom; }
  const TileTexture* FindTileTexture(uint32_t jpegId) const;
  std::span<const TileTexture> TileTextures() const { return m_tileTextures; }
  bool HasScenario() const;
  MissionTexts& Mission() { return m_mission; }
  const MissionTexts& Mission() const { return m_mission; }
  int32_t WaterHeight() const { return m_waterHeight; }
  const char* WorldName() const { return m_worldName; }
  const char* Name() const { return m_name; }

  // Rows of kMinimapSize palette indices; the size is 126 x 126 once built, else 0.
  std::span<const uint8_t> Minimap() const { return m_minimap; }
  int32_t MinimapWidth() const { return m_minimapWidth; }
  int32_t MinimapHeight() const { return m_minimapHeight; }
  // Rows of kRadarWidth palette indices; the size fields are the largest column and
  // row index that received a colour.
  std::span<const uint8_t> Radar() const { return m_radar; }
  int32_t RadarWidth() const { return m_radarWidth; }
  int32_t RadarHeight() const { return m_radarHeight; }

  // --- Section paste and land lasso (sectionpaste.cpp) ---
  // Pastes a parsed section with its top-left cell at (x, z), either of which may be
  // negative: heights raised by heightOffset (modulo 256), features matched by name to
  // feature types of this map (made when absent) and terrain tiles, all clipped to the
  // map. The section's picture becomes a terrain texture unless it is one already. The
  // section is left as it is. False, changing nothing, without a section, for one
  // without cells or tile grid (the older terrain versions), on an empty map, or when
  // x or z lies at or beyond the right or bottom edge.
  bool PasteSection(const TntImage* section, int32_t x, int32_t z, int32_t heightOffset);
  // Copies the blocks from (left, top) to (right, bottom), both inclusive, with their
  // cells and tiles, in place of the previous copy. Corners are clamped into the map;
  // a rectangle whose corners are the wrong way round leaves no copy. A copy at the
  // map's edge keeps only the cells inside.
  void CopyLasso(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // Pastes the copy with its top-left at block (bx, bz); cells and tiles that would
  // fall outside the map are dropped. Feature ids go in unchanged; units and start
  // positions are not part of the copy. Nothing without a copy.
  void PasteLasso(int32_t bx, int32_t bz);
  int32_t LassoWidth() const { return m_lassoWidth; }  // cells; 0 without a copy
  int32_t LassoHeight() const { return m_lassoHeight; }

  // --- Map package (mappackage.cpp) ---
  // Writes the map's files into a working folder of this save's own beside the
  // package ("tmp_lndr." and six random letters or digits), packs them with pack type
  // 2 into a file in it, checks that and puts it in the package's place, so a failed
  // save leaves the previous package as it was. The working folder goes again in
  // every case; the save holds it locked while it lives, and removes the folders of
  // saves that ended without removing theirs (killed, crashed), never a live one's.
  // The package written is the file the path names, its extension as given.
  //
  // A package whose path is a symbolic link is saved into the file the link leads to
  // (its working folder beside that file), and the link is kept. The links are
  // followed as the system follows them ('/' alone separates, names as spelled), and
  // the file at their end passes the rules the path itself passes: a file that is
  // there, named "*.zmp". A pipe, a device or a socket is never replaced. The new
  // package keeps the permission bits of the file it replaces, and its owner and group
  // where the user may give them; a file without any write bit is not replaced
  // ("write-protected").
  //
  // A package is replaced only when it is the file this map was last read from or
  // written to (whatever became of its folder), or that file with the same bytes and
  // only its times or mode changed, or (another package) the file there when the save
  // began: when anyone else wrote it since, nothing is written and the failure's
  // changedPackage tells what stands there now. Handed back as `replacing`, the save
  // replaces that file.
  //
  // False on any failure, which the second form hands to its caller to tell the user
  // and the first shows in a message.
  bool SavePackage(const char* path);
  bool SavePackage(const char* path, SaveFailure& failure,
                   const std::optional<PackageStamp>& replacing = std::nullopt);
  // How long a save waits for another save's hold on the package's folder (a few
  // moments while it makes its working folder or puts its package in place) before
  // it gives up; tests shorten it.
  uint32_t m_folderWaitMs = 5000;
  // Mounts the package (after taking down an earlier mount of the same file) and
  // reads its members out of it alone. A package that is refused (extension, mount,
  // no map inside) leaves the map untouched; a failure after that leaves it cleared
  // or partly read. False after a message.
  bool LoadPackage(const char* path);
  // Whether LoadPackage would read the package through, and if not why: it mounts the
  // package afresh and reads its map information file, its use-only list where that
  // file names one, and its terrain file, without touching any map. A caller that
  // must keep its map when a package fails asks this first, and tells the user the
  // one reason it gives.
  static PackageCheck CheckPackage(const char* path);

  // --- Terrain file (tntwriter.cpp, tntreader.cpp) ---
  // Writes the map as a version 0x4000 terrain file, through a temporary file renamed
  // over the target; false for an empty map, when the images cannot be built or when
  // any write fails.
  bool WriteTnt(const char* path);
  // The same as a member of a package being saved: a new file in the package's
  // temporary folder, which lives only until it is packed, so nothing is synced (the
  // packed archive is, before it replaces the user's package).
  bool writeTntMember(const char* path);
  // Takes size, water height, cells, feature types, tiles and terrain textures from a
  // terrain file. False, with the map unchanged, for a file that cannot be loaded, is
  // damaged, or is of an unknown or an older version. With `from` the file comes out
  // of that one mounted package only.
  bool ReadTnt(const char* path, QovaBundle* from = nullptr);

  // --- Drawing (mapdraw.cpp) ---
  // Draws the visible part of the map through the rendering device, inside a frame
  // the view has opened: terrain tiles, features, units with their player markers,
  // start positions. Scroll positions are map pixels, the client size is screen
  // pixels. A cell whose feature id names no feature type is cleared on the way.
  void Draw(int32_t scrollX, int32_t scrollY, int32_t clientWidth, int32_t clientHeight);
  // Red lines between blocks of 16 x 16 cells whose heights differ by more than 32.
  void DrawHeightSeams(int32_t scrollX, int32_t scrollY, int32_t clientWidth,
                       int32_t clientHeight) const;
  // The screen pixels that Draw covers with terrain tiles at a scroll position, so
  // that a layer beneath them need not be drawn there: terrain texels are opaque.
  class TileCover {
   public:
    // Whether every pixel of [left, right) x [top, bottom) inside the device's target
    // lies under a tile that Draw draws.
    bool Covers(int32_t left, int32_t top, int32_t right, int32_t bottom) const;

   private:
    friend class MapData;
    int32_t m_step = 0;  // a tile's size on screen
    int32_t m_targetWidth = 0;
    int32_t m_targetHeight = 0;
    // Screen positions of the columns and rows in view; each tile reaches the next.
    std::vector<int32_t> m_lefts;
    std::vector<int32_t> m_tops;
    // For each row in view, how many of its tiles before each column in view are not
    // drawn (columns + 1 counts).
    std::vector<uint32_t> m_gapsBefore;
  };
  TileCover TilesInView(int32_t scrollX, int32_t scrollY, int32_t clientWidth,
                        int32_t clientHeight) const;

  // --- Minimap and radar image (mapimages.cpp) ---
  // The terrain reduced to colours of the world's palette. fast samples one texel per
  // minimap pixel, otherwise a square of them is averaged. Both always succeed.
  bool BuildMinimap(const char* world, bool fast);
  bool BuildRadarImage(const char* world);
  // Takes the world palette and sorts it by brightness for FindNearestColour.
  void LoadRadarPalette(const char* world);
  // The palette index of the colour nearest to the given one among the entries within
  // 40 of its brightness. Stored minimaps depend on its choice, ties included.
  uint8_t FindNearestColour(int32_t red, int32_t green, int32_t blue) const;

  // --- Map information, use-only list and briefing (mapinfofile.cpp, maptextfiles.cpp) ---
  // The writers make disk files (in the package's temporary folder) and return false
  // when the file cannot be made or any write fails. Texts written into the map
  // information file are made safe for its TDF syntax (see WriteKeyString).
  bool WriteOta(const char* path) const;
  // Nothing is written, and the result is true, while the map uses all units.
  bool WriteUseOnly(const char* path) const;
  bool WriteBriefing(const char* path) const;
  // The readers take the name through the file system's search, or with `from` out
  // of that one mounted package only. False when the file cannot be loaded or is not
  // TDF text.
  bool ReadOta(const char* path, QovaBundle* from = nullptr);
  // Not read (true) while the map uses all units.
  bool ReadUseOnly(const char* path, QovaBundle* from = nullptr);
  // At most MissionTexts::kBriefingSize - 1 bytes, line ends as stored.
  bool ReadBriefing(const char* path, QovaBundle* from = nullptr);
  // The map information of a parsed file: world, mission texts, the use-all-units
  // flag and the start positions.
  void ApplyOta(const TdfFile& file);
  // The map information file restricts the units to its use-only list.
  static bool OtaRestrictsUnits(const TdfFile& file);
  // The text with every ';' as ',', every '=' as '-' and the '/' of a "//" or "/*" as
  // '\\': a value the map information file's TDF syntax reads back as it stands.
  static std::string MakeTdfSafe(std::string_view value);
  // Lines of the map information file: level tabs, "key=value;", CR LF.
  static void WriteIndent(std::string& out, int level);
  static void WriteKeyString(std::string& out, int level, const char* key, std::string_view value);
  static void WriteKeyInt(std::string& out, int level, const char* key, int32_t number);

  // --- Terrain and sprite textures (maptextures.cpp) ---
  // The texture of a map section: the picture of its first tile with the section's
  // tiles moved into place. Null when the picture cannot be loaded.
  ZephTexture CreateSectionTexture(const TntImage& section);
  // Makes that texture a TileTexture of the map unless its picture already is one.
  void AddSectionTexture(const TntImage& section);
  // The first frame of a GAF sequence with its pixels; null when there is none or
  // when it is larger than kMaxSpriteSide either way.
  static constexpr int32_t kMaxSpriteSide = 2048;
  static GafFramePtr ReadGafFrame(const char* file, const char* sequence);
  // The frame drawn with its top-left at 0, 0 over its transparent index.
  static IndexedSprite DrawGafFrame(const GafFrame& frame);
  // A sequence's first frame coloured with the world's feature palette; a frame of
  // one pixel stands for the view's shared default sprite.
  SpriteTexture CreateGafTexture(const char* file, const char* sequence, const char* palette);

  // --- Rendered models (mapmodelsprites.cpp). The model drawing of the engine is
  // process-wide: callers hold "ZP3D_MUTEX" around these. ---
  // The model drawn as the map shows it (tilted, seen from above) into a 512 x 512
  // buffer, cut to its measured size centred there; index 5 is the background.
  // Nullopt when the model cannot be loaded.
  static std::optional<IndexedSprite> RenderModel(const char* modelFile);
  // The sprite size a model tree needs; size, width and height only ever grow.
  static void MeasureModel(ModelNode* root, int32_t& size, int32_t& width, int32_t& height);
  // The model coloured with the palette "palettes\<first three letters of its
  // name>_textures.pcx".
  SpriteTexture CreateFeatureModelTexture(const char* modelFile);
  // The model coloured with the side's palette.
  SpriteTexture CreateUnitTexture(const char* modelFile, const char* side);

 private:
  ZephTexture CreateTerrainTexture(const TerrainImage& image);
  // Transparent pixels become 0x7C1F, the device's colour key; the others their
  // palette colour.
  ZephTexture CreateSpriteTexture(const IndexedSprite& sprite, const uint16_t* colors);
  SpriteTexture MakeModelSprite(const char* modelFile, const uint16_t* colors);
  // One textured quad, corners in screen pixels; nothing without a texture.
  struct ScreenQuad {
    float left, top, right, bottom;
  };
  void DrawQuad(ZephTexture texture, const ScreenQuad& quad, float u0 = 0, float v0 = 0,
                float u1 = 1, float v1 = 1) const;
  void DrawTiles(int32_t scrollX, int32_t scrollY, int32_t clientWidth, int32_t clientHeight) const;
  // The tiles Draw visits: columns and rows [first, end) and where they start on screen.
  struct TilesOnScreen {
    int64_t step;  // a tile's size on screen
    int64_t firstColumn, endColumn, firstRow, endRow;
    std::vector<float> lefts;  // of the columns
    std::vector<float> tops;   // of the rows
  };
  TilesOnScreen TilesOnScreenAt(int32_t scrollX, int32_t scrollY, int32_t clientWidth,
                                int32_t clientHeight) const;
  void DrawFeatures(int32_t scrollX, int32_t scrollY, int32_t clientWidth, int32_t clientHeight);
  // Every cell whose feature id names no feature type gets none.
  void ForgetUnknownFeatureIds();
  // The screen drawing can show: the client, or the device's target where that is larger
  // (a device draws nothing outside its target).
  int32_t ScreenWidth(int32_t clientWidth) const;
  int32_t ScreenHeight(int32_t clientHeight) const;
  // Cells [first, end) across and down whose feature sprites may reach a screen of that
  // size at that scroll position.
  struct CellRange {
    int64_t firstX, endX, firstZ, endZ;
  };
  CellRange FeatureCellsInView(int32_t scrollX, int32_t scrollY, int32_t screenWidth,
                               int32_t screenHeight) const;
  void DrawUnits(int32_t scrollX, int32_t scrollY) const;
  void DrawStartPositions(int32_t scrollX, int32_t scrollY) const;

  // Appends a type with the next free id and indexes it; kNoFeature when none is left.
  uint16_t AppendFeatureType(FeatureType type);
  // Fills the type's sprite from a GAF sequence (with a sequence name) or a model.
  void MakeFeatureSprite(FeatureType& type, const char* file, const char* sequence,
                         const char* palette);
  int32_t NextFeatureId() const;
  void IndexFeatureTypes();
  void AddTileTexture(TileTexture texture);
  std::optional<TileTexture> MakeTileTexture(uint32_t jpegId);
  void LoadTileTextures();
  // The water height of the side whose name is the map's world, when there is one.
  void TakeWaterHeightFromSides();
  // Reads a package's terrain member as it unpacks, never holding it whole; false, with
  // the map unchanged, when it cannot be read that way (ReadTnt then reads it whole,
  // which also tells a damaged file from one laid out otherwise).
  bool readTntInPieces(const char* path, QovaBundle* from);
  // Reads the terrain file whole, then its grids into the map.
  bool readWholeTnt(const char* path, QovaBundle* from);
  // Builds what a terrain file carries besides the map itself (minimap, radar image,
  // water height); false when an image cannot be built.
  bool prepareTnt();
  // Hands the terrain file's bytes to `write` a buffer at a time, every block in
  // order; false when a write failed.
  bool streamTnt(const std::function<bool(std::span<const uint8_t>)>& write) const;
  // Each name record with the id of the map's feature type of that name (made when
  // absent), in the order given.
  std::vector<FeatureRemap> MatchFeatureNames(std::span<const TntFeatureName> names);
  // File feature index -> map feature id, for every 16-bit value.
  std::vector<uint16_t> RemapFeatures(std::span<const TntFeatureName> names);
  void ReleaseTexture(ZephTexture& texture);
  void ReleaseMapTextures();
  GridSpan<MapCell> CellGrid() { return {m_cells.data(), m_width, m_height}; }
  GridSpan<MapTile> TileGrid() { return {m_tiles.data(), TilesAcross(), TilesDown()}; }

  int32_t m_width = 0;  // cells; 0 when empty
  int32_t m_height = 0;
  std::vector<TileTexture> m_tileTextures;
  std::vector<FeatureType> m_featureTypes;
  std::vector<PlacedUnit> m_units;
  std::vector<StartPosition> m_startPositions;
  std::vector<UseOnlyEntry> m_useOnly;
  int32_t m_minimapWidth = 0;
  int32_t m_minimapHeight = 0;
  std::vector<uint8_t> m_minimap;
  int32_t m_radarWidth = 0;
  int32_t m_radarHeight = 0;
  std::vector<uint8_t> m_radar;
  MissionTexts m_mission;
  bool m_useAllUnits = true;
  // The package file this map was last read from or written to, as it was then.
  std::optional<PackageStamp> m_packageOnDisk;
  // The save once the package's path is checked and its links followed, and the
  // writes of its members at the paths `memberPath` gives for their extensions
  // (mappackage.cpp).
  bool SaveInto(const PackageTarget& target, SaveFailure& failure,
                const std::optional<PackageStamp>& replacing);
  bool WriteMembers(const std::function<std::string(const char*)>& memberPath,
                    std::vector<std::string>& members, SaveFailure& failure);
  int32_t m_waterHeight = 0;
  char m_worldName[kNameSize] = {};
  char m_name[kNameSize] = {};
  IZephDevice* m_device = nullptr;
  MapGameData* m_gameData = nullptr;
  ZephTexture m_seamTexture = nullptr;  // 4 x 4 opaque red, for the height seams
  ZephTexture m_playerMarkers[kPlayerCount] = {};
  std::vector<MapCell> m_cells;  // width x height, row-major
  std::vector<MapTile> m_tiles;  // (width / 2) x (height / 2), row-major
  // The grids of the map before the last Clear, kept for the next map's reader or New:
  // a grid is megabytes, and fresh memory costs more to fill than the filling itself.
  std::vector<MapCell> m_spareCells;
  std::vector<MapTile> m_spareTiles;
  // Set when a cell may hold a feature id that names no feature type (set through
  // SetCell, left by a removed type, pasted from a lasso copy): the next drawing sweeps
  // the whole grid for them. Otherwise drawing visits only the cells in view.
  bool m_mayHoldUnknownFeatureIds = false;
  float m_zoom = 1.0f;
  // The world palette sorted by brightness, for the minimap and radar colour search.
  int32_t m_brightness[256] = {};
  uint8_t m_brightnessOrder[256] = {};
  uint8_t m_palette[256 * 4] = {};
  bool m_paletteLoaded = false;
  // The colour search's answer for each colour of a single texel (five bits a channel),
  // -1 until searched; kept while the palette stays the same, since the view rebuilds
  // the fast minimap after every paste.
  std::vector<int16_t> m_texelColours;
  // The land-lasso copy.
  std::vector<MapCell> m_lassoCells;
  std::vector<MapTile> m_lassoTiles;
  int32_t m_lassoWidth = 0;
  int32_t m_lassoHeight = 0;

  // Lookups kept beside the lists: feature id -> position in m_featureTypes (-1 for
  // none), folded name -> id, JPEG id -> position in m_tileTextures. Drawing and the
  // terrain file look up a feature type per cell and a texture per tile.
  std::vector<int32_t> m_featurePositions;
  std::unordered_map<std::string, uint16_t> m_featureIdsByName;
  std::unordered_map<uint32_t, size_t> m_tileTexturePositions;
};
