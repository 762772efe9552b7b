/*
 * Registers the editor's strings, menus, accelerator table, toolbar, icon, bitmaps and dialog
 * templates with the afx resource layer, under the ids of editor/resource.h. The pictures are
 * drawn with QPainter at run time rather than loaded from files. Each dialog is a list of
 * controls, and each control has a kind, an id, a text and a rectangle. RegisterLandrithResources
 * is the file's only outside entry point and calls each group's function once, ending with the
 * scripting dialogs.
 */
#include "editor/resource.h"

#include "platform/afx/keys.h"
#include "platform/afx/resources.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>

namespace {

using afx::Item;
using afx::Popup;
using afx::Separator;

void RegisterStrings() {
  afx::RegisterString(AFX_IDS_APP_TITLE, "Landrith");
  afx::RegisterString(AFX_IDS_IDLEMESSAGE, "Ready");
  // Fields are split at \n in the order of an MFC document template string: window title, an empty
  // document name, the name for new files, the file-dialog filter text, the extension, the
  // registry type id and the registry type name.
  afx::RegisterString(
      IDR_MAINFRAME,
      "Landrith\n\nLandri\nLandri Files (*.tnt)\n.tnt\nLandrith.Document\nLandri Document");
  afx::RegisterString(ID_INDICATOR_CAPS, "CAP");
  afx::RegisterString(ID_INDICATOR_NUM, "NUM");
  afx::RegisterString(ID_INDICATOR_SCRL, "SCRL");
  // Prompt, then tooltip.
  afx::RegisterString(ID_FILE_NEW, "Create a new document\nNew");
  afx::RegisterString(ID_FILE_OPEN, "Open an existing document\nOpen");
  afx::RegisterString(ID_FILE_SAVE, "Save the active document\nSave");
  afx::RegisterString(ID_FILE_SAVE_AS, "Save the active document with a new name\nSave As");
  afx::RegisterString(ID_APP_ABOUT,
                      "Display program information, version number and copyright\nAbout");
  afx::RegisterString(ID_APP_EXIT, "Quit the application; prompts to save documents\nExit");
  afx::RegisterString(ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar");
  afx::RegisterString(ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar");
  afx::RegisterString(ID_ZOOM_IN, "Zoom in one level\nZoom In");
  afx::RegisterString(ID_ZOOM_OUT, "Zoom out one level\nZoom Out");
  afx::RegisterString(ID_EDIT_LANDLASSO,
                      "Select Land area for copying, then drag to desired location\nLand Lasso");
  afx::RegisterString(ID_VIEW_TRIGGERS, "Toggle Triggers\nToggle Triggers");
  afx::RegisterString(ID_VIEW_GRID, "Toggle Grid\nToggle Grid");
  afx::RegisterString(ID_EDIT_CLEARAREA,
                      "Select Land Area for clearing of all features and units\nClear Area");
}

void RegisterMenu() {
  // The bar reads File, Edit, View, Scenario, Zoom, Help. & marks a mnemonic, and the text after
  // \t labels the key that RegisterAccelerators binds; Ctrl+A is Save As in both places.
  afx::RegisterMenu(
      IDR_MAINFRAME,
      {
          Popup("&File",
                {Item("&New\tCtrl+N", ID_FILE_NEW), Item("&Open...\tCtrl+O", ID_FILE_OPEN),
                 Item("&Save\tCtrl+S", ID_FILE_SAVE), Item("Save &As...\tCtrl+A", ID_FILE_SAVE_AS),
                 Separator(), Item("Recent File", ID_FILE_MRU_FILE1), Separator(),
                 Item("E&xit", ID_APP_EXIT)}),
          Popup("&Edit", {Item("Land Lasso\tCtrl+L", ID_EDIT_LANDLASSO),
                          Item("Clear Area", ID_EDIT_CLEARAREA)}),
          Popup("&View",
                {Item("&Toolbar", ID_VIEW_TOOLBAR), Item("&Status Bar", ID_VIEW_STATUS_BAR),
                 Item("Triggers", ID_VIEW_TRIGGERS), Item("Grid", ID_VIEW_GRID)}),
          Popup("&Scenario",
                {Item("Properties....", ID_SCENARIO_PROPERTIES),
                 Item("Use Only....", ID_SCENARIO_USEONLY), Item("Check Map...", ID_MAP_CHECK),
                 Separator(), Item("Resize....", ID_SCENARIO_RESIZE), Separator(),
                 Item("Scripting....", ID_SCENARIO_SCRIPTING)}),
          Popup("&Zoom",
                {Item("Zoom In\t'+'", ID_ZOOM_IN), Item("Zoom Out\t'-'", ID_ZOOM_OUT), Separator(),
                 Item("100%", ID_ZOOM_100), Item("75%", ID_ZOOM_75), Item("50%", ID_ZOOM_50),
                 Item("25%", ID_ZOOM_25), Item("12.5%", ID_ZOOM_12)}),
          Popup("&Help", {Item("&About Landrith...", ID_APP_ABOUT)}),
      });
  // The map view shows every popup but "Tree Unit".
  afx::RegisterMenu(IDR_MAP_POPUP,
                    {
                        Popup("Unit", {Item("Delete Unit", ID_DELETE_UNIT),
                                       Item("Unit Properties....", ID_UNIT_PROPERTIES)}),
                        Popup("Feature", {Item("Delete Feature", ID_DELETE_FEATURE)}),
                        Popup("Start Pos", {Item("Delete Start Position", ID_DELETE_STARTPOS)}),
                        Popup("Tree Unit", {Item("Default Properties", ID_DEFAULT_PROPERTIES)}),
                        Popup("Trigger", {Item("Delete Trigger", ID_DELETE_TRIGGER),
                                          Item("Trigger Properties....", ID_TRIGGER_PROPERTIES)}),
                    });
}

void RegisterAccelerators() {
  using afx::FALT;
  using afx::FCONTROL;
  using afx::FSHIFT;
  using afx::FVIRTKEY;
  // Entries without FVIRTKEY match the typed character, so '+' with '=' and '-' with '_' all zoom
  // whether Shift is held or not. The FVIRTKEY entries add the keypad's VK_ADD and VK_SUBTRACT. F6
  // and Shift+F6 step between panes. Copy, cut, paste and undo each get a Ctrl letter plus an
  // Insert, Delete or Alt+Backspace form.
  afx::RegisterAccelerators(IDR_MAINFRAME, {
                                               {FVIRTKEY | FCONTROL, 'N', ID_FILE_NEW},
                                               {FVIRTKEY | FCONTROL, 'O', ID_FILE_OPEN},
                                               {FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE},
                                               {FVIRTKEY | FCONTROL, 'A', ID_FILE_SAVE_AS},
                                               {FVIRTKEY | FCONTROL, 'L', ID_EDIT_LANDLASSO},
                                               {0, '+', ID_ZOOM_IN},
                                               {0, '=', ID_ZOOM_IN},
                                               {FVIRTKEY, VK_ADD, ID_ZOOM_IN},
                                               {0, '-', ID_ZOOM_OUT},
                                               {0, '_', ID_ZOOM_OUT},
                                               {FVIRTKEY, VK_SUBTRACT, ID_ZOOM_OUT},
                                               {FVIRTKEY, VK_F6, ID_NEXT_PANE},
                                               {FVIRTKEY | FSHIFT, VK_F6, ID_PREV_PANE},
                                               {FVIRTKEY | FCONTROL, 'C', ID_EDIT_COPY},
                                               {FVIRTKEY | FCONTROL, VK_INSERT, ID_EDIT_COPY},
                                               {FVIRTKEY | FCONTROL, 'X', ID_EDIT_CUT},
                                               {FVIRTKEY | FSHIFT, VK_DELETE, ID_EDIT_CUT},
                                               {FVIRTKEY | FCONTROL, 'V', ID_EDIT_PASTE},
                                               {FVIRTKEY | FSHIFT, VK_INSERT, ID_EDIT_PASTE},
                                               {FVIRTKEY | FCONTROL, 'Z', ID_EDIT_UNDO},
                                               {FVIRTKEY | FALT, VK_BACK, ID_EDIT_UNDO},
                                           });
}

// Button images, drawn rather than shipped: 16 x 15 glyphs in a common style.
QIcon ButtonImage(UINT id) {
  // Each call draws one button on a transparent 16 x 15 pixmap; an id the switch does not handle
  // comes back fully transparent.
  QPixmap pixmap(16, 15);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  // With antialiasing off and a 1-pixel pen, drawRect(x, y, w, h) outlines w + 1 by h + 1 pixels.
  // New's drawRect(3, 1, 9, 12) therefore covers x 3 to 12 and y 1 to 13, inside the image.
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(Qt::black, 1));
  switch (id) {
    case ID_FILE_NEW:
      p.setBrush(Qt::white);
      p.drawRect(3, 1, 9, 12);
      break;
    // Open: a yellow folder body with a small tab above its left end.
    case ID_FILE_OPEN:
      p.setBrush(QColor(230, 200, 90));
      p.drawRect(1, 4, 13, 9);
      p.drawRect(1, 2, 5, 2);
      break;
    // Save: a dark blue disk, with fillRect adding a borderless white label in its upper part.
    case ID_FILE_SAVE:
      p.setBrush(QColor(60, 60, 160));
      p.drawRect(1, 1, 13, 12);
      p.fillRect(4, 2, 7, 4, Qt::white);
      break;
    // About: a pale yellow circle with a centred question mark.
    case ID_APP_ABOUT:
      p.setBrush(QColor(250, 250, 180));
      p.drawEllipse(1, 0, 13, 13);
      p.drawText(QRect(1, 0, 14, 14), Qt::AlignCenter, "?");
      break;
    // A lens with a handle to the lower right and a minus bar; Zoom In adds the vertical bar at x
    // 5 to make a plus.
    case ID_ZOOM_IN:
    case ID_ZOOM_OUT:
      p.drawEllipse(1, 1, 9, 9);
      p.drawLine(9, 9, 14, 14);
      p.drawLine(3, 5, 8, 5);
      if (id == ID_ZOOM_IN) p.drawLine(5, 3, 5, 8);
      break;
    case ID_EDIT_LANDLASSO:
      p.setPen(QPen(QColor(40, 110, 40), 1, Qt::DashLine));
      p.drawEllipse(1, 2, 13, 9);
      break;
    // Clear Area: a red cross drawn with a 2-pixel pen.
    case ID_EDIT_CLEARAREA:
      p.setPen(QPen(QColor(170, 30, 30), 2));
      p.drawLine(3, 3, 12, 12);
      p.drawLine(12, 3, 3, 12);
      break;
    case ID_VIEW_TRIGGERS:
      p.setPen(QPen(QColor(190, 90, 0), 1));
      p.drawRect(1, 1, 13, 12);
      p.drawText(QRect(1, 1, 14, 13), Qt::AlignCenter, "T");
      break;
    case ID_VIEW_GRID:
      // Lines at 1, 5, 9 and 13 in both directions give a three by three grid of cells.
      for (int i = 1; i <= 14; i += 4) {
        p.drawLine(i, 1, i, 13);
        p.drawLine(1, i, 13, i);
      }
      break;
    default: break;
  }
  return QIcon(pixmap);
}

void RegisterToolbar() {
  afx::ToolbarResource toolbar;
  // ID_SEPARATOR entries split the buttons into file, help, zoom, land-tool and view groups.
  toolbar.buttons = {ID_FILE_NEW,      ID_FILE_OPEN,      ID_FILE_SAVE,      ID_SEPARATOR,
                     ID_APP_ABOUT,     ID_SEPARATOR,      ID_ZOOM_IN,        ID_ZOOM_OUT,
                     ID_SEPARATOR,     ID_EDIT_LANDLASSO, ID_EDIT_CLEARAREA, ID_SEPARATOR,
                     ID_VIEW_TRIGGERS, ID_VIEW_GRID};
  // The function itself is stored; it maps a button id to that button's picture.
  toolbar.image = ButtonImage;
  afx::RegisterToolbar(IDR_MAINFRAME, std::move(toolbar));
}

QIcon ProgramIcon() {
  // A 32 x 32 icon: a green ground, a brown band across the lower half, and a white L centred in
  // the top half.
  QPixmap pixmap(32, 32);
  pixmap.fill(QColor(60, 120, 60));
  QPainter p(&pixmap);
  p.fillRect(4, 16, 24, 12, QColor(140, 100, 50));
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 32, 16), Qt::AlignCenter, "L");
  return QIcon(pixmap);
}

// Three 17 x 16 pictures side by side on white, which the tree shows as
// transparent: a catalogue item, a closed folder and an open one.
QImage ItemTreeBitmap() {
  // The pictures start at x 0, 17 and 34, one per 17-pixel step. The item is a blue square and
  // each folder is a tab over a body; the open one adds a lighter, slanted front drawn over its
  // body.
  QImage strip(3 * 17, 16, QImage::Format_RGB32);
  strip.fill(Qt::white);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::black);
  p.setBrush(QColor(90, 140, 200));
  p.drawRect(4, 4, 8, 8);
  const QColor folder(230, 200, 90);
  p.setBrush(folder);
  p.drawRect(17 + 1, 3, 5, 2);
  p.drawRect(17 + 1, 5, 14, 9);
  p.drawRect(34 + 1, 3, 5, 2);
  p.drawRect(34 + 1, 5, 12, 9);
  p.setBrush(folder.lighter(120));
  p.drawPolygon(QPolygon({{34 + 4, 8}, {34 + 16, 8}, {34 + 13, 14}, {34 + 1, 14}}));
  return strip;
}

// Eight 16 x 16 player markers side by side on magenta, which the view makes
// transparent: a disc in each player's colour.
QImage PlayerMarkersBitmap() {
  // Marker i, drawn at x 16 * i, takes colour i.
  static constexpr QRgb kPlayerColors[8] = {
      qRgb(40, 80, 220), qRgb(220, 40, 40),  qRgb(240, 240, 240), qRgb(40, 180, 60),
      qRgb(30, 30, 140), qRgb(150, 60, 200), qRgb(230, 210, 40),  qRgb(60, 60, 60)};
  QImage strip(8 * 16, 16, QImage::Format_RGB32);
  strip.fill(qRgb(255, 0, 255));
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::black);
  for (int player = 0; player < 8; ++player) {
    p.setBrush(QColor(kPlayerColors[player]));
    // Each disc is 11 pixels across from x 16 * player + 2 and y 2. With its 1-pixel outline it
    // stays clear of the neighbouring cells.
    p.drawEllipse(player * 16 + 2, 2, 11, 11);
  }
  return strip;
}

// A 64 x 64 crate on black, which the view makes transparent: what a feature
// without a picture of its own shows.
QImage DefaultSpriteBitmap() {
  // None of the crate's colours is black, so all of it stays visible: a brown box from 10 to 54
  // with a 3-pixel border and its two diagonals.
  QImage sprite(64, 64, QImage::Format_RGB32);
  sprite.fill(Qt::black);
  QPainter p(&sprite);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(QPen(QColor(90, 60, 30), 3));
  p.setBrush(QColor(170, 130, 70));
  p.drawRect(10, 10, 44, 44);
  p.drawLine(12, 12, 52, 52);
  p.drawLine(52, 12, 12, 52);
  return sprite;
}

void RegisterAboutBox() {
  using afx::ControlKind;
  // A template gives a title, a client size, and controls as kind, id, text and a left, top,
  // right, bottom rectangle. UINT(-1) is the id shared by the fixed labels and the icon.
  afx::RegisterDialog(
      IDD_ABOUTBOX, {"About Landrith",
                     {330, 120},
                     {
                         {ControlKind::Icon, UINT(-1), "", {15, 15, 47, 47}},
                         {ControlKind::Static, UINT(-1), "Landrith Version 1.0", {60, 15, 240, 35}},
                         {ControlKind::Static,
                          UINT(-1),
                          "Map and scenario editor for Zorvanes",
                          {60, 40, 310, 60}},
                         {ControlKind::DefButton, IDOK, "OK", {240, 80, 315, 105}},
                     }});
}

void RegisterMapDialogs() {
  using afx::ControlKind;
  const UINT none = UINT(-1);
  // Scenario: the new map's size in units and its world from a drop-down list, with Load... at the
  // left of the bottom row, away from OK and Cancel.
  afx::RegisterDialog(IDD_SCENARIO,
                      {"Scenario",
                       {360, 170},
                       {
                           {ControlKind::Static, none, "Width :", {15, 18, 75, 38}},
                           {ControlKind::Edit, IDC_WIDTH, "", {80, 15, 140, 38}},
                           {ControlKind::Static, none, "(in Units {512} )", {150, 18, 260, 38}},
                           {ControlKind::Static, none, "Height", {15, 50, 75, 70}},
                           {ControlKind::Edit, IDC_HEIGHT, "", {80, 47, 140, 70}},
                           {ControlKind::Static, none, "(in Units {512} )", {150, 50, 260, 70}},
                           {ControlKind::Static, none, "World Type :", {15, 85, 100, 105}},
                           {ControlKind::DropDownList, IDC_WORLD_TYPE, "", {105, 82, 260, 106}},
                           {ControlKind::Button, IDC_LOAD, "Load...", {15, 125, 95, 152}},
                           {ControlKind::DefButton, IDOK, "OK", {185, 125, 265, 152}},
                           {ControlKind::Button, IDCANCEL, "Cancel", {270, 125, 350, 152}},
                       }});
  // This box has no button, so nothing in it lets the user close it.
  afx::RegisterDialog(
      IDD_INITIALIZING,
      {"Landrith",
       {260, 60},
       {
           {ControlKind::Static, none, "Initializing....    Please wait", {20, 20, 240, 40}},
       }});
  // Uses the same IDC_WIDTH and IDC_HEIGHT ids and places as the Scenario dialog's size edits.
  afx::RegisterDialog(
      IDD_RESIZE,
      {"Resize",
       {300, 150},
       {
           {ControlKind::Static, none, "Width :", {15, 18, 75, 38}},
           {ControlKind::Edit, IDC_WIDTH, "", {80, 15, 140, 38}},
           {ControlKind::Static, none, "(in Units)", {150, 18, 280, 38}},
           {ControlKind::Static, none, "Height :", {15, 50, 75, 70}},
           {ControlKind::Edit, IDC_HEIGHT, "", {80, 47, 140, 70}},
           {ControlKind::Static, none, "(in Units)", {150, 50, 280, 70}},
           {ControlKind::Static, none, "Note:  A Unit is 512*512 pixels", {15, 82, 285, 102}},
           {ControlKind::DefButton, IDOK, "OK", {125, 110, 205, 137}},
           {ControlKind::Button, IDCANCEL, "Cancel", {210, 110, 290, 137}},
       }});
  // The briefing is the only multi-line edit, 200 high below the two one-line fields. The dialog
  // has OK but no Cancel.
  afx::RegisterDialog(
      IDD_SCENARIO_PROPERTIES,
      {"Scenario Properties",
       {480, 360},
       {
           {ControlKind::Static, none, "Scenario Name  :", {15, 18, 175, 38}},
           {ControlKind::Edit, IDC_SCENARIO_NAME, "", {180, 15, 465, 38}},
           {ControlKind::Static, none, "Scenario Description  :", {15, 50, 175, 70}},
           {ControlKind::Edit, IDC_SCENARIO_DESCRIPTION, "", {180, 47, 465, 70}},
           {ControlKind::Static, none, "Scenario Briefing  :", {15, 82, 175, 102}},
           {ControlKind::MultiLineEdit, IDC_SCENARIO_BRIEFING, "", {15, 105, 465, 305}},
           {ControlKind::DefButton, IDOK, "OK", {385, 318, 465, 345}},
       }});
}

// A label, an edit and the edit's spin on one row of the unit dialogs.
void AddNumberRow(std::vector<afx::DialogControl>& controls, const char* label, UINT edit,
                  UINT spin, int x, int y) {
  using afx::ControlKind;
  // The label sits 3 lower than the edit so their texts line up. The spin starts at the edit's
  // right edge, x + 160, and is 16 wide.
  controls.push_back({ControlKind::Static, UINT(-1), label, {x, y + 3, x + 95, y + 23}});
  controls.push_back({ControlKind::Edit, edit, "", {x + 100, y, x + 160, y + 23}});
  controls.push_back({ControlKind::Spin, spin, "", {x + 160, y, x + 176, y + 23}});
}

void RegisterUnitDialogs() {
  using afx::ControlKind;
  const UINT none = UINT(-1);
  std::vector<afx::DialogControl> unit{
      {ControlKind::Static, none, "Unit Type :", {15, 18, 110, 38}},
      {ControlKind::Edit, IDC_UNIT_TYPE, "", {115, 15, 395, 38}},
      {ControlKind::Static, none, "Unique Name : ", {15, 50, 110, 70}},
      {ControlKind::Edit, IDC_UNIQUE_NAME, "", {115, 47, 395, 70}},
      {ControlKind::Static, none, "Player ID : ", {15, 82, 110, 102}},
      {ControlKind::DropDownList, IDC_PLAYER_ID, "", {115, 79, 235, 103}},
  };
  // Number rows go 32 apart from y 115. The X, Y and Z rows stand beside the first three at the
  // same heights, and Angle sits beside Veteran at 211.
  AddNumberRow(unit, "Health % : ", IDC_HEALTH, IDC_HEALTH_SPIN, 15, 115);
  AddNumberRow(unit, "Armor % : ", IDC_ARMOR, IDC_ARMOR_SPIN, 15, 147);
  AddNumberRow(unit, "Weapon % : ", IDC_WEAPON, IDC_WEAPON_SPIN, 15, 179);
  AddNumberRow(unit, "Veteran : ", IDC_VETERAN, IDC_VETERAN_SPIN, 15, 211);
  const UINT positions[] = {IDC_XPOS, IDC_YPOS, IDC_ZPOS};
  const char* const positionLabels[] = {"X Pos", "Y Pos", "Z Pos"};
  for (int i = 0; i < 3; ++i) {
    // For example i = 2 gives y 179, beside the Weapon row.
    const int y = 115 + 32 * i;
    unit.push_back({ControlKind::Static, none, positionLabels[i], {235, y + 3, 290, y + 23}});
    unit.push_back({ControlKind::Edit, positions[i], "", {295, y, 371, y + 23}});
  }
  unit.push_back({ControlKind::Static, none, "Angle : ", {235, 214, 290, 234}});
  unit.push_back({ControlKind::Edit, IDC_ANGLE, "", {295, 211, 355, 234}});
  // Angle gets a spin; the position edits do not.
  unit.push_back({ControlKind::Spin, IDC_ANGLE_SPIN, "", {355, 211, 371, 234}});
  unit.push_back({ControlKind::DefButton, IDOK, "OK", {315, 252, 395, 279}});
  afx::RegisterDialog(IDD_UNIT_PROPERTIES, {"Unit Properties", {410, 294}, std::move(unit)});

  // The default-unit dialog reuses the unit dialog's ids for type, armour, weapon and veteran. Its
  // rows start at y 51, with no health, player, position or angle.
  std::vector<afx::DialogControl> defaults{
      {ControlKind::Static, none, "Unit Type :", {15, 18, 110, 38}},
      {ControlKind::Edit, IDC_UNIT_TYPE, "", {115, 15, 315, 38}},
  };
  AddNumberRow(defaults, "Armor % : ", IDC_ARMOR, IDC_ARMOR_SPIN, 15, 51);
  AddNumberRow(defaults, "Weapon % : ", IDC_WEAPON, IDC_WEAPON_SPIN, 15, 83);
  AddNumberRow(defaults, "Veteran : ", IDC_VETERAN, IDC_VETERAN_SPIN, 15, 115);
  defaults.push_back({ControlKind::DefButton, IDOK, "OK", {235, 152, 315, 179}});
  afx::RegisterDialog(IDD_DEFAULT_UNIT_PROPERTIES,
                      {"Default Unit Properties", {330, 194}, std::move(defaults)});
}

void RegisterScenarioListDialogs() {
  using afx::ControlKind;
  const UINT none = UINT(-1);
  afx::RegisterDialog(IDD_TRIGGER_PROPERTIES,
                      {"Trigger Properties",
                       {360, 95},
                       {
                           {ControlKind::Static, none, "Trigger Name :", {15, 18, 115, 38}},
                           {ControlKind::Edit, IDC_TRIGGER_NAME, "", {120, 15, 345, 38}},
                           {ControlKind::DefButton, IDOK, "OK", {265, 55, 345, 82}},
                       }});
  // Use Only: a check list box over most of the dialog, with the Use All Units check box and OK
  // below it.
  afx::RegisterDialog(
      IDD_USE_ONLY,
      {"Use Only",
       {330, 360},
       {
           {ControlKind::CheckListBox, IDC_USE_ONLY_LIST, "", {15, 15, 315, 305}},
           {ControlKind::CheckBox, IDC_USE_ALL_UNITS, "Use All Units", {15, 320, 200, 342}},
           {ControlKind::DefButton, IDOK, "OK", {235, 318, 315, 345}},
       }});
}

}  // namespace

void RegisterLandrithResources() {
  RegisterStrings();
  RegisterMenu();
  RegisterAccelerators();
  RegisterToolbar();
  // The icon and bitmaps are registered as the functions that draw them, not as finished images.
  afx::RegisterIcon(IDR_MAINFRAME, ProgramIcon);
  afx::RegisterBitmap(IDB_ITEMTREE, ItemTreeBitmap);
  afx::RegisterBitmap(IDB_PLAYER_MARKERS, PlayerMarkersBitmap);
  afx::RegisterBitmap(IDB_DEFAULT_SPRITE, DefaultSpriteBitmap);
  RegisterAboutBox();
  RegisterMapDialogs();
  RegisterUnitDialogs();
  RegisterScenarioListDialogs();
  RegisterScriptingDialogs();
}
