#pragma once
// The number rows of the unit dialogs: an edit with a spin control as its buddy,
// bound to one int32 field of a placed unit or a catalogue unit's defaults. Typed
// numbers are written at once and are not held to the spin's range, which binds the
// arrows only: a scenario may give a unit more than full health.
#include "platform/afx/dialog.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

struct UnitNumberField {
  UINT editId;
  UINT spinId;
  int32_t lower;
  int32_t upper;
  int32_t* value;
};

// The decimal number at the start of an edit's text, read from its first 15
// characters as the dialogs always have; text that is no number reads as 0.
int32_t ReadUnitNumber(std::string_view text);

// Each edit gets its spin as buddy, the range, and the field's value; the edit shows
// the value as stored even where it lies outside the range.
void SetUpUnitNumberFields(CDialog& dialog, std::span<const UnitNumberField> fields);
// The field whose edit changed takes the edit's number; false when no field has that
// edit.
bool WriteChangedUnitNumber(const CDialog& dialog, std::span<const UnitNumberField> fields,
                            UINT nEditId);
// A WM_COMMAND's control id when it tells of a user's change to an edit, else 0.
UINT EditChangedId(WPARAM wParam);
// The edits that only show a value: the unit's type and position.
void MakeEditsReadOnly(const CDialog& dialog, std::initializer_list<UINT> ids);
