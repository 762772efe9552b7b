#include "editor/landrithview.h"

#include "editor/itemview.h"
#include "editor/resource.h"
#include "editor/viewpresenttarget.h"
#include "editor/viewtextures.h"
#include "engine/gameapp.h"
#include "mapmodel/scenariofile.h"
#include "platform/afx/resources.h"
#include "renderer/zephmanager.h"

#include <algorithm>
#include <iterator>

IMPLEMENT_DYNCREATE(CLandrithView, CView)

namespace {

// The size of a new map when no other can be had: the Scenario dialog's own default.
constexpr int32_t kDefaultMapUnits = 2;

ZephTexture SolidTexture(IZephDevice& device, uint16_t value) {
  uint16_t texels[4 * 4];
  std::fill(std::begin(texels), std::end(texels), value);
  return device.CreateTexture(ZEPH_FORMAT_ARGB1555, 4, 4, texels, 0, nullptr);
}

ZephTexture BitmapTexture(IZephDevice& device, const QImage& bitmap, int32_t left, int32_t size,
                          QRgb transparent) {
  const std::vector<uint16_t> texels = BitmapSquareTexels(bitmap, left, size, transparent);
  return device.CreateTexture(ZEPH_FORMAT_ARGB1555, size, size, texels.data(), 0, nullptr);
}

}  // namespace

CLandrithView* g_pLandrithView = nullptr;

CLandrithView::CLandrithView() {
  g_pLandrithView = this;
}

// The map goes first: it releases its own textures on the device.
CLandrithView::~CLandrithView() {
  m_pMap.reset();
  if (m_pDevice) {
    ReleaseFixedTextures();
    ZephDestroyDevice(m_pDevice);
    m_pDevice = nullptr;
  }
  if (g_pLandrithView == this) g_pLandrithView = nullptr;
}

// The map view scrolls itself with its own bars.
BOOL CLandrithView::Create(const char* lpszClassName, const char* lpszWindowName, DWORD dwStyle,
                           const CRect& rect, CWnd* pParentWnd, UINT nID,
                           CCreateContext* pContext) {
  return CView::Create(lpszClassName, lpszWindowName,
                       dwStyle | WS_HSCROLL | WS_VSCROLL | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, rect,
                       pParentWnd, nID, pContext);
}

void CLandrithView::OnInitialUpdate() {
  CView::OnInitialUpdate();
}

bool CLandrithView::StartUpWithPackage(const char*) {
  return false;
}

void CLandrithView::MountDataArchives() {}

void CLandrithView::LoadWorlds() {
  m_palettes.LoadWorlds();
}

void CLandrithView::InitRenderer() {}

void CLandrithView::StartWithDevice(IZephDevice* device, const char* world, int32_t widthUnits,
                                    int32_t heightUnits) {
  m_pDevice = device;
  MakeFixedTextures();
  m_worldName = world ? world : "";
  CreateMap();
  NewMap(widthUnits, heightUnits);
}

void CLandrithView::MakeFixedTextures() {
  const QImage markers = afx::LoadBitmap(IDB_PLAYER_MARKERS);
  for (int32_t player = 0; player < MapData::kPlayerCount; ++player)
    m_markerTextures[player] =
        BitmapTexture(*m_pDevice, markers, player * 16, 16, qRgb(255, 0, 255));
  const QImage sprite = afx::LoadBitmap(IDB_DEFAULT_SPRITE);
  m_defaultBitmap = BitmapBgrRows(sprite);
  m_defaultSprite = BitmapTexture(*m_pDevice, sprite, 0, 64, qRgb(0, 0, 0));
  m_backgroundTexture = SolidTexture(*m_pDevice, 0xFB51);
  m_redTexture = SolidTexture(*m_pDevice, 0xFC00);
  m_greenTexture = SolidTexture(*m_pDevice, 0x83E0);
  m_blueTexture = SolidTexture(*m_pDevice, 0x801F);
}

void CLandrithView::ReleaseFixedTextures() {
  for (ZephTexture* texture :
       {&m_backgroundTexture, &m_redTexture, &m_greenTexture, &m_blueTexture, &m_defaultSprite}) {
    if (*texture) m_pDevice->ReleaseTexture(texture);
    *texture = nullptr;
  }
  for (ZephTexture& marker : m_markerTextures) {
    if (marker) m_pDevice->ReleaseTexture(&marker);
    marker = nullptr;
  }
  m_defaultBitmap.clear();
}

void CLandrithView::CreateMap() {
  m_pMap = std::make_unique<MapData>(m_pDevice, GetDataRoot(), m_worldName.c_str(),
                                     m_markerTextures, this);
  std::vector<UseOnlyEntry> useOnly;
  for (const CatalogUnitEntry& unit : CatalogUnits()) {
    const std::string_view name = ObjectNameOf(unit.modelPath);
    if (name.size() >= UseOnlyEntry::kNameSize) continue;  // the catalogue keeps none such
    UseOnlyEntry& entry = useOnly.emplace_back();
    name.copy(entry.unitName, name.size());
  }
  m_pMap->AddUseOnlyEntries(useOnly);
}

void CLandrithView::NewMap(int32_t widthUnits, int32_t heightUnits) {
  const auto fits = [](int32_t units) { return units >= 1 && units <= MapData::kMaxUnits; };
  if (!fits(widthUnits) || !fits(heightUnits)) widthUnits = heightUnits = kDefaultMapUnits;
  m_pMap->New(widthUnits * MapData::kCellsPerUnit, heightUnits * MapData::kCellsPerUnit);
  m_pMap->SetZoom(0.5f);
  m_nWidthUnits = m_pMap->Width() / MapData::kCellsPerUnit;
  m_nHeightUnits = m_pMap->Height() / MapData::kCellsPerUnit;
}

ZephTexture CLandrithView::GetMarkerTexture(int32_t player) const {
  return player >= 0 && player < MapData::kPlayerCount ? m_markerTextures[player] : nullptr;
}

const NamedPalette16* CLandrithView::FindWorldFeaturePalette(std::string_view world) const {
  return m_palettes.FindWorldFeaturePalette(world);
}

const NamedPaletteRGBA* CLandrithView::FindWorldFeaturePaletteRGBA(std::string_view world) const {
  return m_palettes.FindWorldFeaturePaletteRGBA(world);
}

const NamedPalette16* CLandrithView::FindWorldPalette(std::string_view world) const {
  return m_palettes.FindWorldPalette(world);
}

const NamedPaletteRGBA* CLandrithView::FindWorldPaletteRGBA(std::string_view world) const {
  return m_palettes.FindWorldPaletteRGBA(world);
}

const NamedPalette16* CLandrithView::FindSidePalette(std::string_view side) const {
  return m_palettes.FindSidePalette(side);
}

const NamedPaletteRGBA* CLandrithView::FindSidePaletteRGBA(std::string_view side) const {
  return m_palettes.FindSidePaletteRGBA(side);
}

std::optional<CatalogFeatureSource> CLandrithView::FindCatalogFeature(std::string_view name) const {
  if (!g_pItemView) return std::nullopt;
  return g_pItemView->Catalog().FindCatalogFeature(name);
}

std::vector<CatalogUnitEntry> CLandrithView::CatalogUnits() {
  if (!g_pItemView) return {};
  return g_pItemView->Catalog().CatalogUnits();
}
