#pragma once
// The library's three dialog templates as data: the memory status window
// (102), the performance window (103) and the assert dialog (129). The window
// code builds its dialogs from these tables; sizes are in dialog units.

#include <cstddef>
#include <cstdint>

enum class VendrakControlKind {
  Static,
  Button,
  DefaultButton,
  HiddenButton,
  CheckBox,
  HiddenCheckBox,
  MultiLineEdit,
  ReadOnlyMultiLineEdit,
  ScrollingReadOnlyEdit,  // multi-line, read-only, with a vertical scroll bar
  SortedListBox,
  DropDownList,
};

struct VendrakDialogControl {
  int32_t id;  // -1 for a static without id
  VendrakControlKind kind;
  const char* text;
};

struct VendrakDialogTemplate {
  uint32_t id;
  const char* caption;
  int32_t width;
  int32_t height;
  int32_t fontPoints;
  const char* fontName;
  const VendrakDialogControl* controls;
  size_t controlCount;
};

inline constexpr uint32_t VENDRAK_DIALOG_MEMORY_STATUS = 102;
inline constexpr uint32_t VENDRAK_DIALOG_PERFORMANCE = 103;
inline constexpr uint32_t VENDRAK_DIALOG_ASSERT = 129;

// The template of a known id, or null for any other id.
const VendrakDialogTemplate* Vendrak_LoadDialogTemplate(uint32_t id);
