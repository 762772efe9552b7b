#pragma once
// Registers Selvidra's dialog templates and icon with the window layer.

#include "platform/afx/afxtypes.h"

void RegisterSelvidraResources();

// Dialog units of the templates (8-point dialog font) in pixels.
CRect DialogUnitsToPixels(int x, int y, int width, int height);
