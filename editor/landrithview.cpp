#include "editor/landrithview.h"

#include "editor/itemview.h"
#include "editor/viewpresenttarget.h"
#include "engine/gameapp.h"

IMPLEMENT_DYNCREATE(CLandrithView, CView)

CLandrithView* g_pLandrithView = nullptr;

CLandrithView::CLandrithView() {
  g_pLandrithView = this;
}

CLandrithView::~CLandrithView() {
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

void CLandrithView::StartWithDevice(IZephDevice*, const char*, int32_t, int32_t) {}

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
