#pragma once
// The size edits of the Scenario and Resize dialogs: a number of units of 512 pixels
// each way.
#include "platform/afx/dialog.h"

#include <cstdint>

// The first line of the edit (at most 256 characters) read as a decimal integer;
// anything that is not a number reads as 0.
int32_t ReadUnitsField(const CDialog& dialog, UINT nID);
// True for a size the map can take (1 to MapData::kMaxUnits each way); otherwise the
// user is told the range, and the dialog stays open for another try.
bool CheckMapSizeUnits(int32_t width, int32_t height);
