#pragma once
// The Trigger Properties dialog: the name of a new trigger (empty at first) or of an
// existing one, handed back to the caller, which adds or renames the trigger.
//
// Rules name a trigger as a location key, which holds 63 characters and matches names
// without regard to case; so OK refuses a longer name, or one that another trigger of
// theScenarioScript already has, with a message, and the dialog stays open. Keeping
// the trigger's own name (in any case) is always accepted.
#include "mapmodel/scenarioscript.h"
#include "platform/afx/dialog.h"

#include <string>

class CTriggerPropertiesDlg : public CDialog {
 public:
  static constexpr size_t kNameSize = ScriptTrigger::kNameSize;
  static constexpr size_t kMaxNameLength = ScriptClause::kKeySize - 1;

  // The trigger's current name; empty for a new trigger. The document is marked
  // modified when a name is accepted (may be null).
  explicit CTriggerPropertiesDlg(const char* name = "", class CDocument* pDocument = nullptr);

  // The name as accepted by OK; the name passed in until then.
  void GetName(char (&out)[kNameSize]) const;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  // Why the name cannot be taken, or empty when it can.
  std::string RefusalOf(const std::string& name) const;

  char m_name[kNameSize] = {};
  std::string m_ownName;
  CDocument* m_document;
};
