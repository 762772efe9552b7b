#pragma once
// Remembered window positions, under "WindowPositions\<window name>" of a
// settings group. The rules work on plain rectangles so that they hold for any
// window system; support/qt applies them to Qt windows.

#include <cstdint>
#include <optional>

// Left, top inclusive; right, bottom exclusive.
struct VendrakRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool operator==(const VendrakRect&) const = default;
};

// What a restore or save needs to know about the window.
struct VendrakWindowState {
  VendrakRect workArea;  // the desktop's work area
  VendrakRect current;   // where the window is now
  VendrakRect normal;    // its restored rectangle (differs while maximised)
  bool sizable = false;  // has a sizing frame
  bool maximized = false;
  bool minimized = false;
};

// Values as stored; edges of -500 mean none stored.
struct VendrakStoredPosition {
  int32_t left = -500;
  int32_t top = -500;
  int32_t width = 0;
  int32_t height = 0;
  bool zoomed = false;
};

// The outcome of a restore: where the window goes (no move when empty), and
// whether the caller should maximise it.
struct VendrakRestorePlan {
  std::optional<VendrakRect> rect;
  bool maximize = false;
};

inline constexpr int32_t VENDRAK_NO_STORED_EDGE = -500;

// Reads the stored values of a window in the group (the library's own when
// null). Width, height and zoom are read for sizable windows only; a window
// name longer than its key allows reads as nothing stored.
VendrakStoredPosition Vendrak_ReadWindowPosition(const char* name, const char* group,
                                                 const VendrakWindowState& state);
// Where the window goes: a stored position kept at least half on the work
// area, or without one a sizable window's current place scaled by the factors.
VendrakRestorePlan Vendrak_PlanWindowRestore(const VendrakWindowState& state,
                                             const VendrakStoredPosition& stored, double widthScale,
                                             double heightScale);
// Stores the window's place: its normal (restored) rectangle while it is maximised or
// minimised.
void Vendrak_WriteWindowPosition(const char* name, const char* group,
                                 const VendrakWindowState& state);
