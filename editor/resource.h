#pragma once
// Resource and command ids of Landrith.

#include "platform/afx/afxtypes.h"

constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDR_MAINFRAME = 128;
// The catalogue tree's pictures: item, closed folder, open folder, 17 pixels each.
constexpr UINT IDB_ITEMTREE = 138;

constexpr UINT ID_ZOOM_100 = 32771;
constexpr UINT ID_ZOOM_75 = 32772;
constexpr UINT ID_ZOOM_50 = 32773;
constexpr UINT ID_ZOOM_25 = 32774;
constexpr UINT ID_SCENARIO_PROPERTIES = 32780;
constexpr UINT ID_SCENARIO_USEONLY = 32782;
constexpr UINT ID_ZOOM_IN = 32785;
constexpr UINT ID_ZOOM_OUT = 32786;
constexpr UINT ID_SCENARIO_RESIZE = 32787;
constexpr UINT ID_EDIT_LANDLASSO = 32789;
constexpr UINT ID_SCENARIO_SCRIPTING = 32790;
constexpr UINT ID_VIEW_TRIGGERS = 32791;
constexpr UINT ID_VIEW_GRID = 32794;
constexpr UINT ID_ZOOM_12 = 32795;
constexpr UINT ID_EDIT_CLEARAREA = 32796;
constexpr UINT ID_MAP_CHECK = 32798;

// Registers the strings, menu, accelerators, toolbar, icon and dialogs above.
void RegisterLandrithResources();
