#include "editor/landrithdoc.h"

#include "editor/itemview.h"
#include "editor/radarview.h"
#include "editor/resizedlg.h"
#include "editor/resource.h"
#include "editor/scenariodlg.h"
#include "editor/scenariopropertiesdlg.h"
#include "editor/scenarioscriptingdlg.h"
#include "editor/useonlydlg.h"
#include "mapmodel/scenariofile.h"
#include "platform/afx/doctemplate.h"
#include "platform/afx/filedialog.h"
#include "platform/afx/winapp.h"
#include "platform/os/files.h"
#include "platform/os/messagebox.h"
#include "platform/os/paths.h"
#include "platform/os/sync.h"
#include "platform/os/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

IMPLEMENT_DYNCREATE(CLandrithDoc, CDocument)

namespace {

constexpr const char* kMapFilter = "Map Files (*.zmp)|*.zmp|All Files (*.*)|*.*||";
// Hide read-only, keep the current folder, multiple selection, file must exist; the
// save dialog also asks before overwriting.
constexpr DWORD kOpenFlags =
    OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
constexpr DWORD kSaveFlags = kOpenFlags | OFN_OVERWRITEPROMPT;

constexpr float kZoomMin = 0.125f;
constexpr float kZoomMax = 1.0f;
constexpr float kZoomStep = 0.25f;

struct ZoomCommand {
  UINT id;
  float factor;
};
constexpr ZoomCommand kZoomCommands[] = {{ID_ZOOM_100, 1.0f},
                                         {ID_ZOOM_75, 0.75f},
                                         {ID_ZOOM_50, 0.5f},
                                         {ID_ZOOM_25, 0.25f},
                                         {ID_ZOOM_12, 0.125f}};

MapData* ViewMap() {
  return g_pLandrithView ? g_pLandrithView->GetMap() : nullptr;
}

void ShowError(const std::string& text, const char* caption = "Error") {
  os::messageBox(text, caption, os::kButtonsOk);
}

std::string_view FieldText(const char (&field)[UseOnlyEntry::kNameSize]) {
  return {field, strnlen(field, sizeof field)};
}

// The name the catalogue shows for the unit of that object name; the object name
// itself for a unit the catalogue does not hold.
std::string UnitDisplayName(std::string_view objectName) {
  if (g_pLandrithView) {
    for (const CatalogUnitEntry& unit : g_pLandrithView->GameData().CatalogUnits()) {
      if (os::equalNoCase(ObjectNameOf(unit.modelPath), objectName)) return std::string(unit.name);
    }
  }
  return std::string(objectName);
}

}  // namespace

CLandrithDoc::CLandrithDoc() {
  MapCommands();
}

void CLandrithDoc::MapCommands() {
  MapCommand(ID_FILE_OPEN, [this] { OnFileOpen(); });
  MapCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
  MapCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
  MapCommand(ID_EDIT_LANDLASSO, [this] { OnEditLandLasso(); });
  MapCommand(ID_EDIT_CLEARAREA, [this] { OnEditClearArea(); });
  MapCommand(ID_VIEW_TRIGGERS, [this] { OnViewTriggers(); });
  MapCommand(ID_VIEW_GRID, [this] { OnViewGrid(); });
  MapCommand(ID_SCENARIO_PROPERTIES, [this] { OnScenarioProperties(); });
  MapCommand(ID_SCENARIO_USEONLY, [this] { OnScenarioUseOnly(); });
  MapCommand(ID_MAP_CHECK, [this] { OnMapCheck(); });
  MapCommand(ID_SCENARIO_RESIZE, [this] { OnScenarioResize(); });
  MapCommand(ID_SCENARIO_SCRIPTING, [this] { OnScenarioScripting(); });
  MapCommand(ID_ZOOM_IN, [this] { OnZoomIn(); });
  MapCommand(ID_ZOOM_OUT, [this] { OnZoomOut(); });
  for (const ZoomCommand& zoom : kZoomCommands) {
    const float factor = zoom.factor;
    MapCommand(zoom.id, [this, factor] { OnZoom(factor); });
    MapUpdate(zoom.id, [factor](CCmdUI* ui) {
      const MapData* map = ViewMap();
      ui->SetCheck(map && map->Zoom() == factor);
    });
  }
  MapUpdate(ID_VIEW_TRIGGERS,
            [](CCmdUI* ui) { ui->SetCheck(g_pLandrithView && g_pLandrithView->TriggersShown()); });
  MapUpdate(ID_VIEW_GRID,
            [](CCmdUI* ui) { ui->SetCheck(g_pLandrithView && g_pLandrithView->GridShown()); });
}

// --- New, open and save ---

BOOL CLandrithDoc::OnNewDocument() {
  CLandrithView* view = g_pLandrithView;
  // At program start the map view's start-up makes the map.
  if (!view || !view->GetMap()) return CDocument::OnNewDocument();
  // The platform has named the document "Untitled" already; Cancel changes nothing,
  // so the name and the modified flag come back with it.
  const std::string path = GetPathName();
  const BOOL modified = IsModified();
  CScenarioDlg dialog(false);
  dialog.m_world = view->GetWorldName();
  if (dialog.DoModal() == IDOK && view->GetMap()->New(dialog.m_width * MapData::kCellsPerUnit,
                                                      dialog.m_height * MapData::kCellsPerUnit)) {
    CDocument::OnNewDocument();
    view->GetMap()->SetZoom(0.5f);
    view->MapReplaced(TRUE);
    if (g_pItemView) g_pItemView->Catalog().ResetUnitDefaults();
  } else {
    SetPathName(path.c_str(), FALSE);
    if (path.empty() && GetDocTemplate()) GetDocTemplate()->SetDefaultTitle(this);
    SetModifiedFlag(modified);
    view->RepaintMap();
  }
  if (g_pItemView) g_pItemView->Tree().Invalidate();
  return TRUE;
}

bool CLandrithDoc::CheckWorld(const char* lpszPathName) {
  const PackageCheck check = MapData::CheckPackage(lpszPathName);
  if (!check.Loads()) {
    ShowError(check.Message(lpszPathName));
    return false;
  }
  const std::string current = g_pLandrithView ? g_pLandrithView->GetWorldName() : "";
  if (check.world == current) return true;
  ShowError(WorldMismatchText(check.world, current), "World Mismatch");
  return false;
}

std::string CLandrithDoc::ChangedPackageQuestion(const std::string& package) {
  return "The map package " + package +
         " has been changed on disk since you opened or last saved it, by another Landrith or "
         "another program.  Replace it with the map you are editing?  No leaves the package as "
         "it is, and your changes unsaved.";
}

std::string CLandrithDoc::WorldMismatchText(const std::string& packageWorld,
                                            const std::string& currentWorld) {
  const std::string made =
      packageWorld.empty() ? "names no world type" : "is made for the world type " + packageWorld;
  return "This map " + made + " and is not compatible with the current world type of " +
         currentWorld + ".  Reload Landrith if you wish to open this map.";
}

BOOL CLandrithDoc::OnOpenDocument(const char* lpszPathName) {
  // The platform's open clears the modified flag; a refused package leaves the map,
  // and so the flag, as they were.
  const BOOL wasModified = IsModified();
  if (!CDocument::OnOpenDocument(lpszPathName)) return FALSE;
  CLandrithView* view = g_pLandrithView;
  if (!view) return FALSE;
  // A package named on the command line: the view's start-up takes its world.
  if (!view->GetDevice()) {
    view->StartUpWithPackage(lpszPathName);
    return TRUE;
  }
  if (!view->GetMap()) return FALSE;

  switch (LoadIntoMap(*view, lpszPathName)) {
    case LoadResult::Refused: SetModifiedFlag(wasModified); return FALSE;
    case LoadResult::Failed:
      // The map went with the failed load: it is no longer the package the document
      // names, and saving it there would overwrite that package.
      SetPathName("", FALSE);
      if (CDocTemplate* docTemplate = GetDocTemplate()) docTemplate->SetDefaultTitle(this);
      view->MapReplaced(TRUE);
      if (g_pItemView) g_pItemView->Tree().Invalidate();
      return FALSE;
    case LoadResult::Loaded: break;
  }
  MapData& map = *view->GetMap();
  map.BuildMinimap(map.WorldName(), false);
  map.SetZoom(0.5f);
  view->MapReplaced(TRUE);
  if (g_pItemView) g_pItemView->Tree().Invalidate();
  return TRUE;
}

CLandrithDoc::LoadResult CLandrithDoc::LoadIntoMap(CLandrithView& view, const char* lpszPathName) {
  if (!CheckWorld(lpszPathName)) return LoadResult::Refused;
  // Loading renders unit models, which the thumbnail worker also draws.
  os::TimedLock<os::NamedMutex> lock(view.ModelMutex(), m_modelMutexWaitMs);
  if (!lock.locked()) {
    ShowError("Map Load Failed!  The editor is busy drawing models; try again in a moment.");
    return LoadResult::Refused;
  }
  const bool loaded = view.GetMap()->LoadPackage(lpszPathName);
  if (!loaded) ShowError("Map Load Failed!");
  return loaded ? LoadResult::Loaded : LoadResult::Failed;
}

BOOL CLandrithDoc::OnSaveDocument(const char* lpszPathName) {
  MapData* map = ViewMap();
  if (!map) {
    ShowError("Map Save Failed!");
    return FALSE;
  }
  // One message for a failed save, naming the package and why it failed. A package
  // that someone else wrote since this map was opened or last saved here is the
  // user's to give up: asked again should yet another save change it meanwhile.
  SaveFailure failure;
  std::optional<PackageStamp> replacing;
  while (!map->SavePackage(lpszPathName, failure, replacing)) {
    if (!failure.changedPackage) {
      ShowError("Map Save Failed!  " + failure.Describe(lpszPathName));
      return FALSE;
    }
    // The file asked about is named as the disk spells it: the name typed, or opened,
    // may differ from it in case.
    const std::string standing = os::nativePath(lpszPathName).value_or(lpszPathName);
    if (AfxMessageBox(ChangedPackageQuestion(failure.Package(standing)).c_str(),
                      os::kButtonsYesNo | os::kIconExclamation | os::kDefaultButton2) != IDYES)
      return FALSE;
    replacing = failure.changedPackage;
    failure = {};
  }
  SetModifiedFlag(FALSE);
  if (g_pRadarView) g_pRadarView->Invalidate();
  return TRUE;
}

BOOL CLandrithDoc::DoFileSave() {
  return OnFileSave();
}

std::string CLandrithDoc::MapsFolder() {
  return os::currentFolder() + "Maps";
}

bool CLandrithDoc::InMapsFolder(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return false;
  std::string folder = path.substr(0, slash);
  if (!folder.starts_with('/')) folder = os::currentFolder() + folder;
  std::string maps = MapsFolder();
  for (std::string* text : {&folder, &maps}) std::replace(text->begin(), text->end(), '\\', '/');
  return os::equalNoCase(folder, maps);
}

bool CLandrithDoc::OfferMapsFolder(bool saveGoesThere) {
  const std::string folder = MapsFolder();
  if (os::isFolder(folder)) return true;
  const std::string question =
      "The directory '" + folder +
      "' does not exist.  All user created maps must be placed in this directory to work "
      "properly.  Should I create it for you?";
  switch (AfxMessageBox(question.c_str(), os::kButtonsYesNoCancel)) {
    case IDCANCEL: return false;
    case IDYES: break;
    default: return true;
  }
  errno = 0;
  if (os::createFolder(folder)) return true;
  // A save that was to go there stops, with the map and its changes kept, rather than
  // go on somewhere else without a word; a map of another folder is saved there all
  // the same.
  const std::string reason = errno ? os::errorReason(errno) : "its path is not valid";
  ShowError("The directory '" + folder + "' could not be created: " + reason +
            (saveGoesThere ? ".  The map has not been saved." : "."));
  return !saveGoesThere;
}

bool CLandrithDoc::SaveThroughDialog() {
  CFileDialog dialog(FALSE, "zmp", GetTitle().c_str(), kSaveFlags, kMapFilter);
  dialog.m_strInitialDir = MapsFolder();
  if (dialog.DoModal() != IDOK) return false;
  const std::string path = dialog.GetPathName();
  if (!OnSaveDocument(path.c_str())) return false;
  SetPathName(path.c_str());
  return true;
}

BOOL CLandrithDoc::OnFileSave() {
  // A new map goes where the save dialog starts: into Maps.
  const std::string path = GetPathName();
  if (!OfferMapsFolder(path.empty() || InMapsFolder(path))) return FALSE;
  if (!path.empty()) return OnSaveDocument(path.c_str());
  return SaveThroughDialog();
}

void CLandrithDoc::OnFileSaveAs() {
  if (OfferMapsFolder(true)) SaveThroughDialog();
}

void CLandrithDoc::OnFileOpen() {
  CFileDialog dialog(TRUE, "zmp", GetTitle().c_str(), kOpenFlags, kMapFilter);
  dialog.m_strInitialDir = MapsFolder();
  if (dialog.DoModal() != IDOK) return;
  // The open replaces the map: its changes are saved first, or dropped, as the user
  // says; a save that fails keeps them and the map.
  if (!SaveModified()) return;
  const std::string path = dialog.GetPathName();
  if (OnOpenDocument(path.c_str())) SetPathName(path.c_str());
}

// --- Zoom and display ---

float CLandrithDoc::ZoomedIn(float zoom) {
  if (zoom >= kZoomMax) return zoom;
  if (zoom < 2 * kZoomMin) return 2 * kZoomMin;
  return std::min(kZoomMax, zoom + kZoomStep);
}

float CLandrithDoc::ZoomedOut(float zoom) {
  if (zoom <= kZoomMin) return zoom;
  return std::max(kZoomMin, zoom - kZoomStep);
}

void CLandrithDoc::OnZoom(float factor) {
  MapData* map = ViewMap();
  if (!map) return;
  // The scroll positions are map pixels and stay, as far as the view stays on the map.
  map->SetZoom(factor);
  g_pLandrithView->ZoomChanged();
}

void CLandrithDoc::OnZoomIn() {
  if (const MapData* map = ViewMap()) OnZoom(ZoomedIn(map->Zoom()));
}

void CLandrithDoc::OnZoomOut() {
  if (const MapData* map = ViewMap()) OnZoom(ZoomedOut(map->Zoom()));
}

void CLandrithDoc::OnViewTriggers() {
  if (g_pLandrithView) g_pLandrithView->ShowTriggers(!g_pLandrithView->TriggersShown());
}

void CLandrithDoc::OnViewGrid() {
  if (g_pLandrithView) g_pLandrithView->ShowGrid(!g_pLandrithView->GridShown());
}

void CLandrithDoc::OnEditLandLasso() {
  if (ViewMap()) g_pLandrithView->StartLandLasso();
}

void CLandrithDoc::OnEditClearArea() {
  if (ViewMap()) g_pLandrithView->StartClearArea();
}

// --- Scenario ---

void CLandrithDoc::OnScenarioProperties() {
  if (MapData* map = ViewMap()) CScenarioPropertiesDlg(map->Mission(), this).DoModal();
}

void CLandrithDoc::OnScenarioUseOnly() {
  if (MapData* map = ViewMap()) CUseOnlyDlg(*map, &g_pLandrithView->GameData(), this).DoModal();
}

// The script does not depend on the map, so the rules can be edited with or without one.
void CLandrithDoc::OnScenarioScripting() {
  CScenarioScriptingDlg(AfxGetMainWnd(), this).DoModal();
}

void CLandrithDoc::OnScenarioResize() {
  MapData* map = ViewMap();
  if (!map) return;
  CLandrithView& view = *g_pLandrithView;
  CResizeDlg dialog(map->Width() / MapData::kCellsPerUnit, map->Height() / MapData::kCellsPerUnit,
                    this);
  dialog.DoModal();
  // A cancelled dialog still holds the current size.
  map->Resize(dialog.m_width, dialog.m_height);
  map->BuildMinimap(view.GetWorldName(), true);
  view.MapReplaced(FALSE);
}

void CLandrithDoc::OnMapCheck() {
  MapData* map = ViewMap();
  if (!map) return;
  for (const UseOnlyEntry& entry : map->UseOnly()) {
    if (entry.allowed) continue;
    const std::string_view name = FieldText(entry.unitName);
    const bool placed = std::any_of(
        map->Units().begin(), map->Units().end(),
        [name](const PlacedUnit& unit) { return os::equalNoCase(FieldText(unit.unitName), name); });
    if (!placed) continue;
    ShowError("There are " + UnitDisplayName(name) +
                  "'s placed on this map, but they have been restricted.  They will not show "
                  "up in the game.",
              "Warning");
  }
}
