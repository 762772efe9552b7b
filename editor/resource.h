#pragma once
// Resource and command ids of Landrith.

#include "platform/afx/afxtypes.h"

constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDR_MAINFRAME = 128;
// The modeless box shown while start-up fills the catalogue and makes the map.
constexpr UINT IDD_INITIALIZING = 131;
constexpr UINT IDD_SCENARIO = 133;
constexpr UINT IDD_SCENARIO_PROPERTIES = 143;
constexpr UINT IDD_RESIZE = 145;
constexpr UINT IDD_UNIT_PROPERTIES = 140;
constexpr UINT IDD_DEFAULT_UNIT_PROPERTIES = 142;
constexpr UINT IDD_USE_ONLY = 144;
constexpr UINT IDD_TRIGGER_PROPERTIES = 151;
constexpr UINT IDD_SCENARIO_SCRIPTING = 146;
constexpr UINT IDD_CONDITIONS = 147;
constexpr UINT IDD_ACTIONS = 148;
constexpr UINT IDD_RULE_KEYS = 150;
// The catalogue tree's pictures: item, closed folder, open folder, 17 pixels each.
constexpr UINT IDB_ITEMTREE = 138;
// The map view's context menu: one popup per kind of selection.
constexpr UINT IDR_MAP_POPUP = 139;
// The map view's eight 16 x 16 player markers side by side, magenta transparent.
constexpr UINT IDB_PLAYER_MARKERS = 141;
// The 64 x 64 sprite of a feature without a picture of its own, black transparent.
constexpr UINT IDB_DEFAULT_SPRITE = 153;

// Controls of the Scenario, Resize and Scenario Properties dialogs.
constexpr UINT IDC_LOAD = 3;
constexpr UINT IDC_WIDTH = 1002;
constexpr UINT IDC_HEIGHT = 1003;
constexpr UINT IDC_SCENARIO_NAME = 1017;
constexpr UINT IDC_SCENARIO_DESCRIPTION = 1019;
constexpr UINT IDC_WORLD_TYPE = 1072;
constexpr UINT IDC_SCENARIO_BRIEFING = 1074;

// Controls of the unit, default-unit, trigger and use-only dialogs.
constexpr UINT IDC_ANGLE = 1004;
constexpr UINT IDC_UNIT_TYPE = 1005;
constexpr UINT IDC_UNIQUE_NAME = 1006;
constexpr UINT IDC_PLAYER_ID = 1007;
constexpr UINT IDC_HEALTH = 1008;
constexpr UINT IDC_XPOS = 1010;
constexpr UINT IDC_YPOS = 1011;
constexpr UINT IDC_ZPOS = 1012;
constexpr UINT IDC_ARMOR = 1013;
constexpr UINT IDC_WEAPON = 1014;
constexpr UINT IDC_HEALTH_SPIN = 1015;
constexpr UINT IDC_ARMOR_SPIN = 1016;
constexpr UINT IDC_ANGLE_SPIN = 1017;
constexpr UINT IDC_WEAPON_SPIN = 1018;
constexpr UINT IDC_USE_ONLY_LIST = 1020;
constexpr UINT IDC_USE_ALL_UNITS = 1022;
constexpr UINT IDC_TRIGGER_NAME = 1067;
constexpr UINT IDC_VETERAN = 1068;
constexpr UINT IDC_VETERAN_SPIN = 1069;
// Controls of the scripting dialogs. The key dialog has five rows of a label, an
// edit, a drop-down list and up-down arrows: row i uses the first id of each plus i.
constexpr UINT IDC_CURRENT_PLAYER = 1027;
constexpr UINT IDC_ADD_RULE = 1029;
constexpr UINT IDC_REMOVE_RULE = 1030;
constexpr UINT IDC_CONDITIONS = 1031;
constexpr UINT IDC_ADD_CONDITION = 1032;
constexpr UINT IDC_REMOVE_CONDITION = 1033;
constexpr UINT IDC_ACTIONS = 1034;
constexpr UINT IDC_ADD_ACTION = 1035;
constexpr UINT IDC_REMOVE_ACTION = 1036;
constexpr UINT IDC_RULE_SCROLL = 1037;
constexpr UINT IDC_COPY_RULE = 1038;
constexpr UINT IDC_PASTE_RULE = 1039;
constexpr UINT IDC_RULE_NUMBER = 1040;
constexpr UINT IDC_KEY_EDIT1 = 1046;
constexpr UINT IDC_KEY_COMBO1 = 1051;
constexpr UINT IDC_KEY_SPIN1 = 1056;
constexpr UINT IDC_KEY_LABEL1 = 1061;
constexpr UINT IDC_RULE_TEXT = 1066;
constexpr UINT IDC_DONE = 1070;
constexpr UINT IDC_COPY_PLAYER_RULES = 1075;
constexpr UINT IDC_PASTE_PLAYER_RULES = 1076;

constexpr UINT ID_ZOOM_100 = 32771;
constexpr UINT ID_ZOOM_75 = 32772;
constexpr UINT ID_ZOOM_50 = 32773;
constexpr UINT ID_ZOOM_25 = 32774;
constexpr UINT ID_DELETE_UNIT = 32775;
constexpr UINT ID_UNIT_PROPERTIES = 32776;
constexpr UINT ID_DELETE_FEATURE = 32777;
constexpr UINT ID_DELETE_STARTPOS = 32779;
constexpr UINT ID_SCENARIO_PROPERTIES = 32780;
constexpr UINT ID_DEFAULT_PROPERTIES = 32781;
constexpr UINT ID_SCENARIO_USEONLY = 32782;
constexpr UINT ID_ZOOM_IN = 32785;
constexpr UINT ID_ZOOM_OUT = 32786;
constexpr UINT ID_SCENARIO_RESIZE = 32787;
constexpr UINT ID_EDIT_LANDLASSO = 32789;
constexpr UINT ID_SCENARIO_SCRIPTING = 32790;
constexpr UINT ID_VIEW_TRIGGERS = 32791;
constexpr UINT ID_DELETE_TRIGGER = 32792;
constexpr UINT ID_TRIGGER_PROPERTIES = 32793;
constexpr UINT ID_VIEW_GRID = 32794;
constexpr UINT ID_ZOOM_12 = 32795;
constexpr UINT ID_EDIT_CLEARAREA = 32796;
constexpr UINT ID_MAP_CHECK = 32798;

// Registers the strings, menu, accelerators, toolbar, icon and dialogs above.
void RegisterLandrithResources();
// The scripting dialogs' templates (editor/scriptingresources.cpp).
void RegisterScriptingDialogs();
