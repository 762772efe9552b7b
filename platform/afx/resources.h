#pragma once
// The program's resources. There is no resource compiler: the program registers
// its strings, menus, accelerator tables, toolbars and dialog templates by id at
// start-up, and the framework looks them up by the numeric ids the code and settings use.

#include "platform/afx/afxtypes.h"

#include <QFont>
#include <QIcon>
#include <QImage>
#include <functional>
#include <string>
#include <vector>

namespace afx {

struct MenuItem {
  std::string text;             // "&New\tCtrl+N": the part after the tab is the shortcut's label
  UINT id = 0;                  // 0 with no text and no items: a separator
  std::vector<MenuItem> items;  // a popup when not empty
};

MenuItem Item(std::string text, UINT id);
MenuItem Separator();
MenuItem Popup(std::string text, std::vector<MenuItem> items);

// Accelerator flags.
constexpr uint8_t FVIRTKEY = 0x01;
constexpr uint8_t FSHIFT = 0x04;
constexpr uint8_t FCONTROL = 0x08;
constexpr uint8_t FALT = 0x10;

// With FVIRTKEY the key is a virtual-key code matched with the modifiers;
// otherwise it is the character the keystroke produces.
struct Accelerator {
  uint8_t flags;
  UINT key;
  UINT command;
};

struct ToolbarResource {
  int buttonWidth = 16;
  int buttonHeight = 15;
  std::vector<UINT> buttons;  // ID_SEPARATOR for a separator
  std::function<QIcon(UINT)> image;
};

enum class ControlKind {
  Static,
  Button,
  DefButton,
  CheckBox,
  Edit,
  MultiLineEdit,
  Group,
  Icon,
  ListBox,
  SortedListBox,  // keeps its lines in order without regard to case
  DropDownList,
  ReadOnlyMultiLineEdit,
  CheckListBox,  // a list box whose lines carry check marks
  Spin,          // up and down arrows stepping the number of a buddy edit
  HScrollBar     // its moves reach the dialog's OnHScroll
};

struct DialogControl {
  ControlKind kind;
  UINT id;  // static texts without an id use UINT(-1)
  std::string text;
  CRect rect;  // pixels in the dialog's client area
};

struct DialogTemplate {
  std::string title;
  CSize size;
  std::vector<DialogControl> controls;
};

// Dialog units follow the dialog's font, as the templates' coordinates expect: a
// quarter of its average character width and an eighth of its height.
CSize DialogBaseUnits(const QFont& font);
CRect DialogUnitsToPixels(const QFont& font, int x, int y, int width, int height);

void RegisterString(UINT id, std::string text);
void RegisterMenu(UINT id, std::vector<MenuItem> menu);
void RegisterAccelerators(UINT id, std::vector<Accelerator> table);
void RegisterToolbar(UINT id, ToolbarResource toolbar);
void RegisterDialog(UINT id, DialogTemplate dialog);
void RegisterIcon(UINT id, std::function<QIcon()> icon);
void RegisterBitmap(UINT id, std::function<QImage()> bitmap);

// Empty or null when the id has no resource of that kind.
std::string LoadString(UINT id);
const std::vector<MenuItem>* FindMenu(UINT id);
const std::vector<Accelerator>* FindAccelerators(UINT id);
const ToolbarResource* FindToolbar(UINT id);
const DialogTemplate* FindDialog(UINT id);
QIcon LoadIcon(UINT id);
// The bitmap's pixels as the resource holds them: no colour is transparent yet.
QImage LoadBitmap(UINT id);

// The part of a command's string before the newline is its status-bar prompt,
// the part after it its tooltip.
std::string CommandPrompt(UINT id);
std::string CommandTooltip(UINT id);

}  // namespace afx
