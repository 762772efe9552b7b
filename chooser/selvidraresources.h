#pragma once
// Registers Selvidra's dialog templates and icon with the window layer.

#include "platform/afx/afxtypes.h"

#include <QFont>

void RegisterSelvidraResources();

// The templates' font: 8-point sans serif. Needs the Qt application.
QFont SelvidraDialogFont();
// Dialog units of the templates in pixels of that font.
CRect DialogUnitsToPixels(int x, int y, int width, int height);
