#pragma once
// The size edits of the Scenario and Resize dialogs: a number of units of 512 pixels
// each way.
#include "platform/afx/dialog.h"

#include <cstdint>

// Reads both size edits into width and height when they give a size the map can take
// (1 to MapData::kMaxUnits each way); otherwise tells the user the range and leaves
// them, so the dialog stays open for another try.
bool ReadMapSizeFields(const CDialog& dialog, int32_t& width, int32_t& height);
