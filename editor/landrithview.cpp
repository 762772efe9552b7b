// The map view's start-up and game data: the archives mounted, the palettes read, the
// world and size chosen, the catalogue filled, the rendering device and its fixed
// textures made, the first map created; and the view's end, in the reverse order.
#include "editor/landrithview.h"

#include "editor/dataarchives.h"
#include "editor/itemview.h"
#include "editor/radarview.h"
#include "editor/resource.h"
#include "editor/scenariodlg.h"
#include "editor/sectionview.h"
#include "editor/viewpresenttarget.h"
#include "editor/viewtextures.h"
#include "engine/gameapp.h"
#include "mapmodel/scenariofile.h"
#include "platform/afx/dialog.h"
#include "platform/afx/doctemplate.h"
#include "platform/afx/document.h"
#include "platform/afx/resources.h"
#include "platform/afx/winapp.h"
#include "platform/os/messagebox.h"
#include "renderer/zephmanager.h"

#include <QWidget>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <iterator>

IMPLEMENT_DYNCREATE(CLandrithView, CView)

namespace {

// The size of a new map when no other can be had: the Scenario dialog's own default.
constexpr int32_t kDefaultMapUnits = 2;

// Ends the program before anything is there that needs taking down: nothing is
// open to save, and the frame's windows must not be destroyed half-built.
[[noreturn]] void EndStartUp(const char* text, int exitCode) {
  AfxMessageBox(text, os::kButtonsOk);
  std::fflush(nullptr);
  _exit(exitCode);
}

// The box start-up shows while it fills the catalogue and makes the map: a window
// of its own, gone again when start-up ends.
class InitializingBox {
 public:
  InitializingBox() {
    if (m_box.Create(IDD_INITIALIZING, nullptr)) m_box.ShowWindow(SW_SHOW);
  }
  ~InitializingBox() {
    if (m_box.IsWindow()) m_box.DestroyWindow();
  }
  InitializingBox(const InitializingBox&) = delete;
  InitializingBox& operator=(const InitializingBox&) = delete;

 private:
  CDialog m_box{IDD_INITIALIZING};
};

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
  MapEditCommands();
}

// The map goes first: it releases its own textures on the device. The game's
// archives stay mounted until the framework itself goes, last.
CLandrithView::~CLandrithView() {
  // The thumbnail worker draws models with the texture bank the map frees.
  if (g_pSectionView) g_pSectionView->StopWorker();
  if (g_pItemView) g_pItemView->ReleaseShownPreview();
  m_map.reset();
  if (m_device) {
    ReleaseFixedTextures();
    ZephDestroyDevice(m_device);
    m_device = nullptr;
  }
  if (m_gameApp) GameApp::Shutdown(*m_gameApp);
  if (g_pLandrithView == this) g_pLandrithView = nullptr;
}

// The map view scrolls itself with its own bars.
BOOL CLandrithView::Create(const char* lpszClassName, const char* lpszWindowName, DWORD dwStyle,
                           const CRect& rect, CWnd* pParentWnd, UINT nID,
                           CCreateContext* pContext) {
  if (!CView::Create(lpszClassName, lpszWindowName,
                     dwStyle | WS_HSCROLL | WS_VSCROLL | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, rect,
                     pParentWnd, nID, pContext))
    return FALSE;
  // Every paint covers the whole client (OnPaint), so the window system need not
  // paint the frame's background beneath it first.
  GetClientWidget()->setAttribute(Qt::WA_OpaquePaintEvent);
  return TRUE;
}

void CLandrithView::OnInitialUpdate() {
  CView::OnInitialUpdate();
  if (m_device) {
    if (CDocument* document = GetDocument(); document && m_startDocumentPath) {
      document->SetPathName(m_startDocumentPath->c_str(), FALSE);
      if (m_startDocumentPath->empty()) document->GetDocTemplate()->SetDefaultTitle(document);
      m_startDocumentPath.reset();
    }
    return;
  }
  MountDataArchives();
  LoadWorlds();
  StartFromScenarioDialog();
}

std::string CLandrithView::StartFromScenarioDialog() {
  // Its Quit ends the program; it returns through OK or a package it could read.
  CScenarioDlg scenario(true);
  scenario.DoModal();
  m_worldName = scenario.m_world;
  bool opened = false;
  {
    InitializingBox box;
    FillCatalogue();
    InitRenderer();
    CRect client;
    GetClientRect(&client);
    OnSize(SIZE_RESTORED, client.Width(), client.Height());
    CreateMap();
    if (scenario.m_loaded)
      opened = OpenStartPackage(scenario.m_package);
    else
      NewMap(scenario.m_width, scenario.m_height);
  }
  if (g_pItemView) g_pItemView->StartSelectionTimer();
  ResetScrolling(TRUE);
  Invalidate(TRUE);
  if (g_pRadarView) g_pRadarView->Invalidate(TRUE);
  return opened ? scenario.m_package : std::string();
}

// The start-up of a program opening a package: the package names the world, and
// the size of the view is applied by its first size change. A package that cannot
// be opened is refused with its reason, and start-up goes on as without one.
void CLandrithView::StartUpWithPackage(const char* path) {
  MountDataArchives();
  LoadWorlds();
  CScenarioDlg reader(true);
  reader.m_package = path ? path : "";
  if (!reader.ReadPackageWorld()) {
    m_startDocumentPath = StartFromScenarioDialog();
    return;
  }
  m_worldName = reader.m_world;
  {
    InitializingBox box;
    FillCatalogue();
    InitRenderer();
    CreateMap();
    if (!OpenStartPackage(reader.m_package)) m_startDocumentPath = "";
  }
  if (g_pItemView) g_pItemView->StartSelectionTimer();
}

void CLandrithView::MountDataArchives() {
  m_gameApp = std::make_unique<GameApp>();
  GameApp::SetDefaults(*m_gameApp);
  if (!GameApp::Init(*m_gameApp, "") || ::MountDataArchives(DataFolder()) == 0)
    EndStartUp(
        "Unable to find enough data files.\n\nMake sure you are running from the Zorvanes "
        "directory\nand that the Zorvanes CD is in your CD-ROM drive.",
        -1);
}

void CLandrithView::LoadWorlds() {
  m_gameData.LoadPalettes();
}

void CLandrithView::FillCatalogue() {
  if (!g_pItemView) return;
  g_pItemView->FillRoots();
  g_pItemView->LoadSections(m_worldName.c_str());
  g_pItemView->LoadUnits();
  g_pItemView->LoadFeatures(m_worldName.c_str());
}

// The device draws into the view's client area through a frame the view paints;
// the user's choice of renderer is the one stored for Landrith.
void CLandrithView::InitRenderer() {
  IZephManager* manager = ZephCreateManager();
  manager->SetFilter(ZEPH_ENTRY_ALWAYS | ZEPH_ENTRY_WINDOWED);
  if (!manager->LoadOptions(nullptr, "Landrith")) manager->ChooseDialog(nullptr, "Landrith");
  m_presentTarget = std::make_unique<ViewPresentTarget>(GetClientWidget());
  CRect client;
  GetClientRect(&client);
  const int width = std::max(4, (client.Width() + 3) & ~3);
  const int height = std::max(1, client.Height());
  IZephDevice* device = manager->CreateDevice(nullptr, m_presentTarget.get(), width, height, 16);
  ZephDestroyManager(manager);
  if (!device)
    EndStartUp("Unable to create the rendering device.\n\nRun Selvidra to choose another renderer.",
               -1);
  for (int mode : {ZEPH_DRAW_FILTER_POINT, ZEPH_DRAW_VERTEX_ALPHA, ZEPH_DRAW_COLORKEY_ON})
    device->SetDrawMode(mode);
  m_device = device;
  MakeFixedTextures();
}

void CLandrithView::StartWithDevice(IZephDevice* device, const char* world, int32_t widthUnits,
                                    int32_t heightUnits) {
  m_device = device;
  MakeFixedTextures();
  m_worldName = world ? world : "";
  CreateMap();
  NewMap(widthUnits, heightUnits);
}

void CLandrithView::MakeFixedTextures() {
  const QImage markers = afx::LoadBitmap(IDB_PLAYER_MARKERS);
  for (int32_t player = 0; player < MapData::kPlayerCount; ++player)
    m_textures.markers[player] =
        BitmapTexture(*m_device, markers, player * 16, 16, qRgb(255, 0, 255));
  const QImage sprite = afx::LoadBitmap(IDB_DEFAULT_SPRITE);
  m_defaultBitmap = BitmapBgrRows(sprite);
  m_textures.defaultSprite = BitmapTexture(*m_device, sprite, 0, 64, qRgb(0, 0, 0));
  m_gameData.SetDefaultFeatureTexture(m_textures.defaultSprite);
  m_textures.background = SolidTexture(*m_device, 0xFB51);
  m_textures.red = SolidTexture(*m_device, 0xFC00);
  m_textures.green = SolidTexture(*m_device, 0x83E0);
  m_textures.blue = SolidTexture(*m_device, 0x801F);
}

void CLandrithView::ReleaseFixedTextures() {
  for (ZephTexture* texture : {&m_textures.background, &m_textures.red, &m_textures.green,
                               &m_textures.blue, &m_textures.defaultSprite}) {
    if (*texture) m_device->ReleaseTexture(texture);
    *texture = nullptr;
  }
  for (ZephTexture& marker : m_textures.markers) {
    if (marker) m_device->ReleaseTexture(&marker);
    marker = nullptr;
  }
  m_gameData.SetDefaultFeatureTexture(nullptr);
  m_defaultBitmap.clear();
}

void CLandrithView::CreateMap() {
  m_map = std::make_unique<MapData>(m_device, GetDataRoot(), m_worldName.c_str(),
                                    m_textures.markers, &m_gameData);
  std::vector<UseOnlyEntry> useOnly;
  for (const CatalogUnitEntry& unit : m_gameData.CatalogUnits()) {
    const std::string_view name = ObjectNameOf(unit.modelPath);
    if (name.size() >= UseOnlyEntry::kNameSize) continue;  // the catalogue keeps none such
    UseOnlyEntry& entry = useOnly.emplace_back();
    name.copy(entry.unitName, name.size());
  }
  m_map->AddUseOnlyEntries(useOnly);
}

bool CLandrithView::OpenStartPackage(const std::string& path) {
  if (!m_map->LoadPackage(path.c_str())) {
    MessageBox("Map Load Failed!", "Error", os::kButtonsOk | os::kIconExclamation);
    NewMap(kDefaultMapUnits, kDefaultMapUnits);
    return false;
  }
  m_map->BuildMinimap(m_map->WorldName(), false);
  if (CDocument* document = GetDocument()) document->SetPathName(path.c_str());
  m_map->SetZoom(0.5f);
  return true;
}

void CLandrithView::NewMap(int32_t widthUnits, int32_t heightUnits) {
  const auto fits = [](int32_t units) { return units >= 1 && units <= MapData::kMaxUnits; };
  if (!fits(widthUnits) || !fits(heightUnits)) widthUnits = heightUnits = kDefaultMapUnits;
  m_map->New(widthUnits * MapData::kCellsPerUnit, heightUnits * MapData::kCellsPerUnit);
  m_map->SetZoom(0.5f);
}

ZephTexture CLandrithView::GetMarkerTexture(int32_t player) const {
  return player >= 0 && player < MapData::kPlayerCount ? m_textures.markers[player] : nullptr;
}

int32_t CLandrithView::WidthUnits() const {
  return m_map ? m_map->Width() / MapData::kCellsPerUnit : 0;
}

int32_t CLandrithView::HeightUnits() const {
  return m_map ? m_map->Height() / MapData::kCellsPerUnit : 0;
}
