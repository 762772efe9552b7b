#pragma once
// The Scenario Properties dialog: the mission name, description and briefing, edited
// in the map's own text buffers as they are typed (OK only closes it).
#include "platform/afx/dialog.h"

struct MissionTexts;

class CScenarioPropertiesDlg : public CDialog {
 public:
  // The document is marked modified when the dialog opens; may be null.
  explicit CScenarioPropertiesDlg(MissionTexts& texts, class CDocument* pDocument = nullptr);

 protected:
  BOOL OnInitDialog() override;

 private:
  void OnEditChanged(UINT nID);

  MissionTexts& m_texts;
  CDocument* m_document;
};
