#pragma once
// The document of Landrith and the home of the main menu's commands. It holds no map
// data of its own: the map belongs to the map view and the script is
// theScenarioScript. Its path is the open map package's, its modified flag drives
// the save prompt.

#include "editor/landrithview.h"
#include "platform/afx/document.h"

#include <cstdint>
#include <string>

class CLandrithDoc : public CDocument {
  DECLARE_DYNCREATE(CLandrithDoc)
 public:
  CLandrithDoc();

  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(const char* lpszPathName) override;
  BOOL OnSaveDocument(const char* lpszPathName) override;
  // The save prompt's Yes saves as File > Save does.
  BOOL DoFileSave() override;

  // The package loads and was made for the map view's world; otherwise false after
  // one message that names what is wrong (the package, or both worlds). The package
  // stays mounted.
  bool CheckWorld(const char* lpszPathName);
  // "This map is made for the world type <package's> and is not compatible with the
  // current world type of <current's>.  Reload Landrith if you wish to open this map."
  static std::string WorldMismatchText(const std::string& packageWorld,
                                       const std::string& currentWorld);

  // The question before a save replaces a package that someone else wrote since it was
  // opened or last saved here: "The map package <package> has been changed on disk
  // since you opened or last saved it, ...  Replace it with the map you are editing?
  // ..." (Yes, No; No is the default). The package as the disk spells it, with the file
  // its link leads to when it is one.
  static std::string ChangedPackageQuestion(const std::string& package);

  BOOL OnFileSave();
  void OnFileOpen();
  void OnFileSaveAs();

  void OnZoom(float factor);
  void OnZoomIn();
  void OnZoomOut();
  void OnViewTriggers();
  void OnViewGrid();
  void OnEditLandLasso();
  void OnEditClearArea();
  void OnScenarioProperties();
  void OnScenarioUseOnly();
  void OnScenarioResize();
  void OnScenarioScripting();
  void OnMapCheck();

  // The zoom levels of Zoom In and Zoom Out: 0.125, 0.25, 0.5, 0.75 and 1.0.
  static float ZoomedIn(float zoom);
  static float ZoomedOut(float zoom);

  // "Maps" below the current folder, where users keep their packages.
  static std::string MapsFolder();

  // How long an open waits for "ZP3D_MUTEX" before refusing; tests shorten it.
  uint32_t m_modelMutexWaitMs = CLandrithView::kModelMutexWaitMs;

 private:
  void MapCommands();
  // Offers to create a missing Maps folder; false when the user cancels, or when the
  // folder cannot be made (after a message that says why) and the save was to go
  // into it.
  bool OfferMapsFolder(bool saveGoesThere);
  // Whether the package's path lies in the Maps folder.
  static bool InMapsFolder(const std::string& path);
  // The save dialog, then the save; false when cancelled or failed.
  bool SaveThroughDialog();
  enum class LoadResult {
    Loaded,
    Refused,  // after a message, with the map untouched
    Failed,   // after a message, with the map as the failed load left it
  };
  // The world check, the wait for "ZP3D_MUTEX" and a check of the whole package
  // before the map is touched, then the load.
  LoadResult LoadIntoMap(CLandrithView& view, const char* lpszPathName);
};
