#pragma once
// The Default Unit Properties dialog of a catalogue unit: the armor, weapon and
// veteran level units of that type get when placed. Changes are written into the
// defaults as they are typed; health has no control here and keeps its value.
#include "editor/unitfields.h"
#include "platform/afx/dialog.h"

#include <array>
#include <string>

struct UnitDefaults;

class CDefaultUnitPropertiesDlg : public CDialog {
 public:
  // The defaults are edited in place and must outlive the dialog; the name is shown
  // as the unit's type. The document is marked modified when the dialog opens (may be
  // null).
  CDefaultUnitPropertiesDlg(const char* name, UnitDefaults& defaults,
                            class CDocument* pDocument = nullptr);

 protected:
  BOOL OnInitDialog() override;

 private:
  std::string m_name;
  CDocument* m_document;
  std::array<UnitNumberField, 3> m_numbers;
};
