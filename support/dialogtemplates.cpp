#include "support/dialogtemplates.h"

#include <array>

namespace {

using Kind = VendrakControlKind;

constexpr std::array<VendrakDialogControl, 7> kMemoryStatusControls{{
    {1, Kind::DefaultButton, "Close"},
    {1000, Kind::ReadOnlyMultiLineEdit, ""},
    {1001, Kind::Button, "&Dump details"},
    {1002, Kind::Button, "&Reset details"},
    {1003, Kind::Button, "Reset all"},
    {1017, Kind::CheckBox, "&Working set"},
    {1018, Kind::Button, "&Help"},
}};

constexpr std::array<VendrakDialogControl, 13> kPerformanceControls{{
    {1012, Kind::SortedListBox, ""},
    {1008, Kind::ReadOnlyMultiLineEdit, ""},
    {1018, Kind::Button, "&Help"},
    {1013, Kind::Static, "Event &1:"},
    {1005, Kind::DropDownList, ""},
    {1011, Kind::Static, "Event &2:"},
    {1006, Kind::DropDownList, ""},
    {1007, Kind::CheckBox, "&Enable profiling"},
    {1009, Kind::HiddenCheckBox, "&Raise priority"},
    {1014, Kind::CheckBox, "Display in &debugger"},
    {1015, Kind::CheckBox, "Display h&ere"},
    {1016, Kind::CheckBox, "&Auto pairing"},
    {1, Kind::DefaultButton, "Close"},
}};

constexpr std::array<VendrakDialogControl, 19> kAssertControls{{
    {-1, Kind::Static, "Debug Assertion Failed!"},
    {1007, Kind::ScrollingReadOnlyEdit, ""},
    {1012, Kind::Static, "Describe &under what circumstances this assert appears:"},
    {1008, Kind::MultiLineEdit, ""},
    {1004, Kind::Button, "&Copy"},
    {1009, Kind::Button, "&Save"},
    {1010, Kind::Button, "Save && &Mail"},
    {1011, Kind::Button, "Disable A&ll"},
    {1025, Kind::Button, "&Just close"},
    {3, Kind::Button, "Abort"},
    {1021, Kind::Button, "&Abort with extreme prejudice"},
    {1005, Kind::Button, "&Debug"},
    {1006, Kind::Button, "Ignore Al&ways"},
    {1, Kind::DefaultButton, "&Ignore Once"},
    {1018, Kind::Button, "&Help"},
    {1024, Kind::CheckBox, "&Enable remote asserts"},
    {1020, Kind::HiddenButton, "Abort &2"},
    {1022, Kind::HiddenButton, "Abort &4"},
    {1023, Kind::HiddenButton, "Abort &5"},
}};

constexpr std::array<VendrakDialogTemplate, 3> kTemplates{{
    {VENDRAK_DIALOG_MEMORY_STATUS, "Vendrak Memory Status", 222, 175, 10, "Courier",
     kMemoryStatusControls.data(), kMemoryStatusControls.size()},
    {VENDRAK_DIALOG_PERFORMANCE, "Vendrak Performance Monitoring", 376, 157, 8, "MS Sans Serif",
     kPerformanceControls.data(), kPerformanceControls.size()},
    {VENDRAK_DIALOG_ASSERT, "Vendrak Entertainment Assert Display", 373, 212, 8, "MS Sans Serif",
     kAssertControls.data(), kAssertControls.size()},
}};

}  // namespace

const VendrakDialogTemplate* Vendrak_LoadDialogTemplate(uint32_t id) {
  for (const VendrakDialogTemplate& entry : kTemplates) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}
