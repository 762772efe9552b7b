#pragma once
// The Use Only dialog: which of the catalogue's units and buildings a scenario may
// use. "Use All Units" takes effect when clicked; the check marks are written on OK.
#include "platform/afx/checklistbox.h"
#include "platform/afx/dialog.h"

class MapData;
class MapGameData;

class CUseOnlyDlg : public CDialog {
 public:
  // Works on the map's use-only list; entries are shown by their catalogue display
  // names (the object name when the catalogue is null or lacks them). OK marks the
  // document modified, as does a click on "Use All Units" (may be null).
  CUseOnlyDlg(MapData& map, MapGameData* catalogue, class CDocument* pDocument = nullptr);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void OnUseAllUnits();
  void EnableList();

  MapData& m_map;
  MapGameData* m_catalogue;
  CDocument* m_document;
  // Line i is entry i of the map's use-only list: the list is filled in the list's
  // order and never sorted, so OK finds each entry by its line, not by the shown name,
  // which two entries may share or which may be cut.
  CCheckListBox m_list;
};
