/*
 * Registers the layouts of the four scripting dialogs under their resource ids: the main Scenario
 * Scripting dialog, the Conditions and Actions pick dialogs, and the rule key dialog. Each layout
 * is a title, a client size and its controls, each with a kind, an id, a text and a rectangle of
 * left, top, right and bottom.
 */
#include "editor/resource.h"
#include "platform/afx/resources.h"

namespace {

using afx::ControlKind;
using afx::DialogControl;
// The id of labels and group boxes the code never looks up; several controls share it.
constexpr UINT kNoId = UINT(-1);

void RegisterScriptingDialog() {
  // The rule number static sits below the middle of the rule scroll bar, and Done is the default
  // button.
  afx::RegisterDialog(
      IDD_SCENARIO_SCRIPTING,
      {"Scenario Scripting",
       {620, 530},
       {
           {ControlKind::Static, kNoId, "Current Player :", {15, 17, 125, 37}},
           {ControlKind::DropDownList, IDC_CURRENT_PLAYER, "", {130, 14, 290, 38}},
           {ControlKind::Group, kNoId, "Rules", {10, 48, 610, 130}},
           {ControlKind::Button, IDC_ADD_RULE, "Add Rule", {20, 70, 120, 97}},
           {ControlKind::Button, IDC_REMOVE_RULE, "Remove Rule", {125, 70, 225, 97}},
           {ControlKind::HScrollBar, IDC_RULE_SCROLL, "", {240, 74, 410, 92}},
           {ControlKind::Static, IDC_RULE_NUMBER, "", {285, 96, 365, 116}},
           {ControlKind::Button, IDC_COPY_RULE, "Copy Rule", {425, 70, 510, 97}},
           {ControlKind::Button, IDC_PASTE_RULE, "Paste Rule", {515, 70, 600, 97}},
           {ControlKind::Group, kNoId, "Conditions", {10, 138, 610, 305}},
           {ControlKind::ListBox, IDC_CONDITIONS, "", {20, 160, 600, 262}},
           {ControlKind::Button, IDC_ADD_CONDITION, "Add Condition...", {20, 268, 170, 295}},
           {ControlKind::Button, IDC_REMOVE_CONDITION, "Remove Condition", {175, 268, 325, 295}},
           {ControlKind::Group, kNoId, "Actions", {10, 313, 610, 480}},
           {ControlKind::ListBox, IDC_ACTIONS, "", {20, 335, 600, 437}},
           {ControlKind::Button, IDC_ADD_ACTION, "Add Action...", {20, 443, 170, 470}},
           {ControlKind::Button, IDC_REMOVE_ACTION, "Remove Action", {175, 443, 325, 470}},
           {ControlKind::Button, IDC_COPY_PLAYER_RULES, "Copy Player Rules", {10, 492, 160, 519}},
           {ControlKind::Button,
            IDC_PASTE_PLAYER_RULES,
            "Paste Player Rules",
            {165, 492, 315, 519}},
           {ControlKind::DefButton, IDC_DONE, "Done", {530, 492, 610, 519}},
       }});
}

// The two pick dialogs differ in their title and the id of their list.
void RegisterPickDialog(UINT id, const char* title, UINT listId) {
  // The check list fills the dialog above its OK and Cancel row, with OK as the default button.
  afx::RegisterDialog(id, {title,
                           {420, 390},
                           {
                               {ControlKind::CheckListBox, listId, "", {10, 10, 410, 340}},
                               {ControlKind::DefButton, IDOK, "OK", {240, 350, 320, 377}},
                               {ControlKind::Button, IDCANCEL, "Cancel", {325, 350, 405, 377}},
                           }});
}

void RegisterKeyDialog() {
  // Five rows of key controls, 34 apart from 92: tops 92, 126, 160, 194 and 228, so the last row
  // ends at 252, inside the Keys group that ends at 270.
  constexpr int kFirstRowTop = 92;
  constexpr int kRowStep = 34;
  std::vector<DialogControl> controls{
      {ControlKind::Group, kNoId, "Rule", {10, 5, 590, 62}},
      {ControlKind::Static, IDC_RULE_TEXT, "", {20, 28, 580, 50}},
      {ControlKind::Group, kNoId, "Keys", {10, 68, 590, 270}},
  };
  // Ids are formed as IDC_KEY_*1 + row, so each kind's five ids must be numbered one after
  // another.
  for (UINT row = 0; row < 5; ++row) {
    const int top = kFirstRowTop + int(row) * kRowStep;
    // The edit and the drop-down list share the row's place: a key shows one of them.
    controls.push_back(
        {ControlKind::Static, IDC_KEY_LABEL1 + row, "", {20, top + 3, 140, top + 23}});
    // The edit ends at 555 and its spin control runs from 556 to 575, so together they cover the
    // same span, 145 to 575, as the drop-down list.
    controls.push_back({ControlKind::Edit, IDC_KEY_EDIT1 + row, "", {145, top, 555, top + 24}});
    controls.push_back(
        {ControlKind::DropDownList, IDC_KEY_COMBO1 + row, "", {145, top, 575, top + 24}});
    controls.push_back({ControlKind::Spin, IDC_KEY_SPIN1 + row, "", {556, top, 575, top + 24}});
  }
  controls.push_back({ControlKind::DefButton, IDOK, "OK", {420, 280, 500, 307}});
  controls.push_back({ControlKind::Button, IDCANCEL, "Cancel", {505, 280, 585, 307}});
  afx::RegisterDialog(IDD_RULE_KEYS, {"", {600, 320}, std::move(controls)});
}

}  // namespace

// The pick dialogs reuse the main dialog's list ids for their check lists.
void RegisterScriptingDialogs() {
  RegisterScriptingDialog();
  RegisterPickDialog(IDD_CONDITIONS, "Conditions", IDC_CONDITIONS);
  RegisterPickDialog(IDD_ACTIONS, "Actions", IDC_ACTIONS);
  RegisterKeyDialog();
}
