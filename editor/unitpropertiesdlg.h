#pragma once
// The Unit Properties dialog of a placed unit: every change is written into the unit
// as it is made, so closing the dialog in any way keeps it. The position is shown
// only.
#include "editor/unitfields.h"
#include "platform/afx/dialog.h"

#include <array>

class MapGameData;
struct PlacedUnit;

class CUnitPropertiesDlg : public CDialog {
 public:
  // The unit is edited in place and must outlive the dialog. Its type is shown by its
  // catalogue display name (the object name when the catalogue is null or lacks it);
  // each change marks the document modified (may be null).
  CUnitPropertiesDlg(PlacedUnit& unit, MapGameData* catalogue,
                     class CDocument* pDocument = nullptr);

 protected:
  BOOL OnInitDialog() override;

 private:
  void OnCommand(WPARAM wParam);

  PlacedUnit& m_unit;
  MapGameData* m_catalogue;
  CDocument* m_document;
  std::array<UnitNumberField, 5> m_numbers;
};
