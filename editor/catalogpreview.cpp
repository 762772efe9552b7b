// The catalogue's selection tick: the placement preview of the item the user has
// chosen (a texture the map view draws under the mouse) and the section view's
// thumbnails of the group chosen, kept in step with the tree.
#include "editor/itemview.h"
#include "editor/landrithview.h"
#include "editor/sectionpreview.h"
#include "editor/sectionview.h"
#include "mapmodel/tntimage.h"
#include "platform/os/messagebox.h"

#include <memory>

namespace {

// The height bytes of n cells from (x, z) on, a step apart.
std::vector<uint8_t> EdgeHeights(const TntImage& section, int32_t x, int32_t z, int32_t stepX,
                                 int32_t stepZ, int32_t n) {
  std::vector<uint8_t> heights(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k)
    heights[size_t(k)] =
        section.cells[size_t(z + k * stepZ) * size_t(section.width) + size_t(x + k * stepX)].height;
  return heights;
}

void ReleaseDeviceTexture(ZephTexture& texture) {
  IZephDevice* device = g_pLandrithView ? g_pLandrithView->GetDevice() : nullptr;
  if (texture && device) device->ReleaseTexture(&texture);
  texture = nullptr;
}

void ReleaseUnitPreview(CatalogUnit& unit) {
  ReleaseDeviceTexture(unit.previewTexture);
  unit.previewWidth = unit.previewHeight = 0;
}

}  // namespace

void CItemView::ReleasePreview(CatalogItem item) {
  if (item == kNoCatalogItem) return;
  if (CatalogSection* section = m_catalog.SectionAt(item)) {
    if (section->preview) ReleaseDeviceTexture(section->preview->texture);
    delete section->preview;
    section->preview = nullptr;
  } else if (CatalogUnit* unit = m_catalog.UnitAt(item)) {
    ReleaseUnitPreview(*unit);
  } else if (CatalogUnit* building = m_catalog.BuildingAt(item)) {
    ReleaseUnitPreview(*building);
  } else if (CatalogFeature* feature = m_catalog.FeatureAt(item)) {
    // The map view's placeholder sprite stands in for single-pixel sprites and stays
    // the view's.
    if (!g_pLandrithView ||
        feature->previewTexture != g_pLandrithView->GameData().DefaultFeatureTexture())
      ReleaseDeviceTexture(feature->previewTexture);
    feature->previewTexture = nullptr;
    feature->previewWidth = feature->previewHeight = 0;
  }
}

std::string SectionPasteFault(const LoadedTnt& loaded) {
  const std::string fault = TntFaultText(loaded.status, loaded.image);
  if (fault.empty()) return {};
  if (loaded.Ok()) return "this section has no terrain grid";
  return "this section's terrain file " + fault;
}

void CItemView::MakeSectionPreview(CatalogSection& section, MapData& map) {
  const LoadedTnt loaded = LoadTnt(section.path.c_str());
  auto preview = std::make_unique<SectionPreview>();
  preview->path = section.path;
  preview->fault = SectionPasteFault(loaded);
  // A section file comes with the game data, or with an add-on of someone else's: one
  // the editor cannot read is refused, and the user told so, not the program ended.
  if (!loaded.Ok()) {
    const std::string text = "The map section " + section.path +
                             " cannot be used: its terrain file " +
                             TntFaultText(loaded.status, loaded.image) + ".";
    os::messageBox(text, "Error", os::kButtonsOk);
  }
  // The older forms are good for their thumbnail only: the map view says why such a
  // section is not pasted.
  if (!preview->fault.empty()) {
    section.preview = preview.release();
    return;
  }
  const TntImage& image = loaded.image;
  preview->width = image.width * 16;
  preview->height = image.height * 16;
  preview->texture = map.CreateSectionTexture(image);
  preview->leftEdge = EdgeHeights(image, 0, 0, 0, 1, image.height);
  preview->topEdge = EdgeHeights(image, 0, 0, 1, 0, image.width);
  preview->rightEdge = EdgeHeights(image, image.width - 1, 0, 0, 1, image.height);
  preview->bottomEdge = EdgeHeights(image, 0, image.height - 1, 1, 0, image.width);
  section.preview = preview.release();
}

void CItemView::MakeUnitPreview(CatalogUnit& unit, MapData& map) {
  if (unit.previewTexture) return;
  os::TimedLock hold(g_pLandrithView->ModelMutex(), m_modelMutexWaitMs);
  if (!hold.locked()) return;
  const SpriteTexture sprite = map.CreateUnitTexture(unit.modelPath.c_str(), unit.side.c_str());
  unit.previewTexture = sprite.texture;
  unit.previewWidth = sprite.width;
  unit.previewHeight = sprite.height;
}

void CItemView::MakeFeaturePreview(CatalogFeature& feature, MapData& map) {
  if (feature.previewTexture) return;
  SpriteTexture sprite;
  if (feature.gafPath.empty()) {
    os::TimedLock hold(g_pLandrithView->ModelMutex(), m_modelMutexWaitMs);
    if (!hold.locked()) return;
    sprite = map.CreateFeatureModelTexture(feature.modelPath.c_str());
    sprite.anchorX = (sprite.width + feature.footprintX * 16) / 2;
    sprite.anchorY = (sprite.height + feature.footprintZ * 16) / 2;
  } else {
    sprite = map.CreateGafTexture(feature.gafPath.c_str(), feature.sequence.c_str(),
                                  feature.world.c_str());
  }
  feature.previewTexture = sprite.texture;
  feature.previewWidth = sprite.width;
  feature.previewHeight = sprite.height;
  feature.previewXOffset = sprite.anchorX;
  feature.previewYOffset = sprite.anchorY;
}

bool CItemView::MakePreview(CatalogItem item) {
  MapData* map = g_pLandrithView ? g_pLandrithView->GetMap() : nullptr;
  if (CatalogSection* section = m_catalog.SectionAt(item)) {
    if (map && !section->preview) MakeSectionPreview(*section, *map);
  } else if (CatalogUnit* unit = m_catalog.UnitAt(item)) {
    if (map) MakeUnitPreview(*unit, *map);
  } else if (CatalogUnit* building = m_catalog.BuildingAt(item)) {
    if (map) MakeUnitPreview(*building, *map);
  } else if (CatalogFeature* feature = m_catalog.FeatureAt(item)) {
    if (map) MakeFeaturePreview(*feature, *map);
  } else {
    return false;
  }
  return true;
}

// The records of a folder's children, in the tree's order.
template <typename Record>
std::vector<Record> CItemView::ChildRecords(HTREEITEM folder,
                                            Record* (ItemCatalog::*recordAt)(CatalogItem)) {
  std::vector<Record> records;
  for (HTREEITEM child = m_tree.GetChildItem(folder); child;
       child = m_tree.GetNextSiblingItem(child)) {
    if (Record* record = (m_catalog.*recordAt)(CatalogItemOf(child))) records.push_back(*record);
  }
  return records;
}

void CItemView::ShowGroupThumbnails(HTREEITEM folder) {
  if (!g_pSectionView) return;
  const CatalogItem item = CatalogItemOf(folder);
  const CatalogKind kind = item == kNoCatalogItem ? CatalogKind::Root : m_catalog.Node(item).kind;
  const bool hasChildren = m_tree.GetChildItem(folder) != nullptr;
  if (kind == CatalogKind::FeatureCategory && hasChildren) {
    g_pSectionView->StartFeatureThumbnails(ChildRecords(folder, &ItemCatalog::FeatureAt));
  } else if (kind == CatalogKind::SectionFolder && hasChildren) {
    g_pSectionView->StartSectionThumbnails(ChildRecords(folder, &ItemCatalog::SectionAt));
  } else if (kind == CatalogKind::UnitsOfClass) {
    g_pSectionView->StartUnitThumbnails(ChildRecords(folder, &ItemCatalog::UnitAt));
  } else if (kind == CatalogKind::BuildingsOfClass) {
    g_pSectionView->StartUnitThumbnails(ChildRecords(folder, &ItemCatalog::BuildingAt));
  } else {
    g_pSectionView->StopWorker();
    g_pSectionView->Invalidate();
  }
}

void CItemView::OnSelectionTick() {
  const HTREEITEM current = m_tree.GetCaretItem();
  if (current == m_lastTreeItem) return;
  const HTREEITEM last = m_lastTreeItem;
  ReleasePreview(m_lastItem);
  m_lastTreeItem = current;
  m_lastItem = CatalogItemOf(current);

  // The caret moved up to the folder (a right click on the map, Land Lasso): the
  // strip stays, only its selection goes.
  if (last && current && current == m_tree.GetParentItem(last)) {
    if (g_pSectionView) g_pSectionView->ClearSelection();
    return;
  }
  const CatalogItem item = CatalogItemOf(current);
  if (item != kNoCatalogItem && m_catalog.Node(item).image == kCatalogImageItem) {
    if (g_pSectionView && g_pSectionView->GetSelectedTag() != current)
      g_pSectionView->SelectByTag(current);
    if (g_pLandrithView && g_pLandrithView->InLassoMode()) g_pLandrithView->EndLandLasso();
    if (MakePreview(item)) return;
  }
  // A folder, or an item without a record ("Player Start Position", "Trigger").
  ShowGroupThumbnails(current);
}
