#pragma once
// Hot keys of the library's windows. A key with its modifiers, pressed while any
// window of the program has the focus, posts WM_HOTKEY with the hot key's id to
// the window that registered it, shown or hidden. One application-wide event
// filter serves them all. GUI thread only.

#include <cstdint>

#include "platform/afx/wnd.h"

namespace vendrak::qt {

inline constexpr UINT WM_HOTKEY = 0x0312;

// Modifiers are the VENDRAK_MOD_* bits, the key a virtual-key code. A later
// registration of the same combination takes it over.
void registerHotKey(const HWND& window, uint32_t id, uint32_t modifiers, uint32_t virtualKey);

}  // namespace vendrak::qt
