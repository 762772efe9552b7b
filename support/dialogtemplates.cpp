/*
 * Holds the three dialog templates as compile-time tables and hands them to whichever dialog back
 * end is installed. Each template points into a static control array, so the pointers returned
 * here stay valid for the whole run. The back end is a single atomic pointer; each call loads it
 * once and uses that value throughout, so a swap in between can't split one call across two back
 * ends.
 */
#include "support/dialogtemplates.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace {

using Kind = VendrakControlKind;

// Each row is id, kind, text, then x, y, width and height in dialog units. The Close button
// carries id 1, the value of VENDRAK_IDOK, as the closing buttons of the other two tables do.
constexpr std::array<VendrakDialogControl, 7> kMemoryStatusControls{{
    {1, Kind::DefaultButton, "Close", 165, 154, 50, 14},
    {1000, Kind::ReadOnlyMultiLineEdit, "", 7, 7, 208, 122},
    {1001, Kind::Button, "&Dump details", 7, 154, 66, 14},
    {1002, Kind::Button, "&Reset details", 79, 154, 70, 14},
    {1003, Kind::Button, "Reset all", 109, 134, 50, 14},
    {1017, Kind::CheckBox, "&Working set", 7, 136, 80, 10},
    {1018, Kind::Button, "&Help", 165, 134, 50, 14},
}};

constexpr std::array<VendrakDialogControl, 13> kPerformanceControls{{
    {1012, Kind::SortedListBox, "", 7, 7, 120, 143},
    {1008, Kind::ReadOnlyMultiLineEdit, "", 134, 7, 235, 76},
    {1018, Kind::Button, "&Help", 262, 136, 50, 14},
    {1013, Kind::Static, "Event &1:", 134, 90, 34, 8},
    {1005, Kind::DropDownList, "", 170, 88, 199, 12},
    {1011, Kind::Static, "Event &2:", 134, 106, 34, 8},
    {1006, Kind::DropDownList, "", 170, 104, 199, 12},
    {1007, Kind::CheckBox, "&Enable profiling", 134, 122, 76, 10},
    {1009, Kind::HiddenCheckBox, "&Raise priority", 206, 138, 70, 10},
    {1014, Kind::CheckBox, "Display in &debugger", 214, 122, 86, 10},
    {1015, Kind::CheckBox, "Display h&ere", 304, 122, 65, 10},
    {1016, Kind::CheckBox, "&Auto pairing", 134, 138, 70, 10},
    {1, Kind::DefaultButton, "Close", 319, 136, 50, 14},
}};

// The three hidden Abort buttons share one place and size. In control text a single & marks the
// mnemonic letter and && shows one ampersand.
constexpr std::array<VendrakDialogControl, 19> kAssertControls{{
    {-1, Kind::Static, "Debug Assertion Failed!", 7, 6, 120, 8},
    {1007, Kind::ScrollingReadOnlyEdit, "", 7, 17, 302, 112},
    {1012, Kind::Static, "Describe &under what circumstances this assert appears:", 7, 133, 240, 8},
    {1008, Kind::MultiLineEdit, "", 7, 143, 302, 34},
    {1004, Kind::Button, "&Copy", 7, 191, 48, 14},
    {1009, Kind::Button, "&Save", 59, 191, 48, 14},
    {1010, Kind::Button, "Save && &Mail", 111, 191, 56, 14},
    {1011, Kind::Button, "Disable A&ll", 316, 89, 50, 14},
    {1025, Kind::Button, "&Just close", 316, 107, 50, 14},
    {3, Kind::Button, "Abort", 316, 143, 50, 14},
    {1021, Kind::Button, "&Abort with extreme prejudice", 171, 191, 138, 14},
    {1005, Kind::Button, "&Debug", 316, 53, 50, 14},
    {1006, Kind::Button, "Ignore Al&ways", 316, 35, 50, 14},
    {1, Kind::DefaultButton, "&Ignore Once", 316, 17, 50, 14},
    {1018, Kind::Button, "&Help", 316, 191, 50, 14},
    {1024, Kind::CheckBox, "&Enable remote asserts", 7, 179, 110, 10},
    {1020, Kind::HiddenButton, "Abort &2", 316, 161, 50, 14},
    {1022, Kind::HiddenButton, "Abort &4", 316, 161, 50, 14},
    {1023, Kind::HiddenButton, "Abort &5", 316, 161, 50, 14},
}};

// Id, caption, width, height, font size in points, font name, then the control array and its
// length.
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

namespace {

std::atomic<VendrakDialogBackend*> g_backend{nullptr};

}  // namespace

VendrakDialogBackend* Vendrak_SetDialogBackend(VendrakDialogBackend* backend) {
  // exchange swaps and returns the old pointer in one step, so two installers racing each other
  // get distinct previous values.
  return g_backend.exchange(backend);
}

intptr_t Vendrak_DialogBoxFromTemplate(uint32_t id, VendrakDialogProc proc, intptr_t param) {
  const VendrakDialogTemplate* dialogTemplate = Vendrak_LoadDialogTemplate(id);
  // An unknown id returns 0 before the back end is looked at, so it gives 0 even when no back end
  // is installed.
  if (dialogTemplate == nullptr) return 0;
  VendrakDialogBackend* backend = g_backend.load();
  return backend != nullptr ? backend->RunModal(*dialogTemplate, proc, param) : -1;
}

VendrakDialogWindow* Vendrak_CreateDialogFromTemplate(uint32_t id, VendrakDialogProc proc,
                                                      intptr_t param) {
  const VendrakDialogTemplate* dialogTemplate = Vendrak_LoadDialogTemplate(id);
  VendrakDialogBackend* backend = g_backend.load();
  // Both failures give null, so here a caller can't tell an unknown id from a missing back end.
  if (dialogTemplate == nullptr || backend == nullptr) return nullptr;
  return backend->CreateModeless(*dialogTemplate, proc, param);
}

bool Vendrak_IsDialogThread() {
  VendrakDialogBackend* backend = g_backend.load();
  return backend != nullptr && backend->IsDialogThread();
}

VendrakRect Vendrak_CenterRect(const VendrakRect& window, const VendrakRect& desktop) {
  VendrakRect area = desktop;
  // Widened to 64 bits so doubling the height can't overflow. Example: a 3840 by 1080 desktop is
  // more than twice as wide as high, so the area shrinks to its left 1920 columns.
  if (int64_t{desktop.width()} > 2 * int64_t{desktop.height()}) {
    area.right = desktop.left + desktop.width() / 2;
  }
  // With that area and an 800 by 600 window, left = 0 + (1920 - 800) / 2 = 560 and top = (1080 -
  // 600) / 2 = 240. A window larger than the area gets a negative offset, which max turns into 0.
  const int32_t left = std::max(0, area.left + (area.width() - window.width()) / 2);
  const int32_t top = std::max(0, area.top + (area.height() - window.height()) / 2);
  return VendrakRect{left, top, left + window.width(), top + window.height()};
}
