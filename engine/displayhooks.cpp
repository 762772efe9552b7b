// The display hooks through which drawing reaches a display, the screen Surface,
// the stack of held display locks and the palette with its brightness. The engine
// defines the calls only; a display back-end attaches to them.
#include "engine/gameapp.h"
#include "engine/softcursor.h"
#include "engine/surface.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Pushes beyond this depth are ignored.
constexpr int32_t kMaxDisplayLocks = 10;
constexpr int32_t kPaletteEntries = 256;

struct DisplayLockEntry {
  Surface* header = nullptr;
  int32_t present = 0;
};

struct DisplayState {
  // The pointer is loaded and stored atomically, so each read sees either the old back-end or the
  // new one, never a partial pointer.
  std::atomic<const GameApp::DisplayBackend*> backend{nullptr};
  DisplayLockEntry locks[kMaxDisplayLocks];
  int32_t lockCount = 0;
};

DisplayState& display() {
  static DisplayState state;
  return state;
}

}  // namespace

void GameApp::SetDisplayBackend(const DisplayBackend* backend) {
  display().backend.store(backend);
}

int32_t GameApp::LockDisplay(Surface& header) {
  const DisplayBackend* backend = display().backend.load();
  // Without a back-end or hook, lock gives 0, while unlock and present give 1.
  return (backend && backend->lock) ? backend->lock(header) : 0;
}

int32_t GameApp::UnlockDisplay(Surface& header) {
  const DisplayBackend* backend = display().backend.load();
  return (backend && backend->unlock) ? backend->unlock(header) : 1;
}

int32_t GameApp::PresentDisplay(Surface& header, const SurfaceRect* first,
                                const SurfaceRect* second) {
  const DisplayBackend* backend = display().backend.load();
  return (backend && backend->present) ? backend->present(header, first, second) : 1;
}

void GameApp::SetScreenSurface(Surface* surface) {
  if (GameApp* app = Get()) {
    app->screenSurface = surface;
    // screenSet is raised even for a null surface; GetScreenSurface copies only when both the flag
    // and the surface are set.
    app->screenSet = 1;
  }
}

Surface* GameApp::GetScreen() {
  const GameApp* app = Get();
  return app ? app->screenSurface : nullptr;
}

int32_t GameApp::GetScreenSurface(Surface& header) {
  const GameApp* app = Get();
  // The whole Surface header is copied by value. The result is 1 even when nothing was copied and
  // header is left as it was.
  if (app && app->screenSet && app->screenSurface) header = *app->screenSurface;
  return 1;
}

void GameApp::PushDisplayLock(Surface* header, int32_t presentFlag) {
  DisplayState& state = display();
  if (state.lockCount < kMaxDisplayLocks)
    state.locks[state.lockCount++] = DisplayLockEntry{header, presentFlag};
}

void GameApp::PopDisplayLock() {
  DisplayState& state = display();
  if (state.lockCount > 0) --state.lockCount;
}

int32_t GameApp::GetDisplayLockCount() {
  return display().lockCount;
}

// Entries are undone from the top down. An entry pushed with its present flag is presented instead
// of unlocked.
void GameApp::UnwindDisplayLocks() {
  DisplayState& state = display();
  while (state.lockCount > 0) {
    const int32_t before = state.lockCount;
    const DisplayLockEntry entry = state.locks[before - 1];
    // An entry with a null header is only popped.
    if (entry.header) {
      if (entry.present)
        PresentDisplay(*entry.header, nullptr, nullptr);
      else
        UnlockDisplay(*entry.header);
    }
    // A hook may pop its own entry; otherwise it goes here.
    if (state.lockCount == before) PopDisplayLock();
  }
}

int32_t GameApp::SetPalette(const uint8_t* entries, int32_t first, int32_t count) {
  GameApp* app = Get();
  if (!app || !entries) return 1;
  CursorLock lock(CursorLock::kTagMain);
  // Only the entries that exist are copied, whatever range the caller names.
  const int64_t start = std::clamp<int64_t>(first, 0, kPaletteEntries);
  const int64_t end = std::clamp<int64_t>(int64_t(first) + count, start, kPaletteEntries);
  const uint8_t* from = entries + (start - first) * 4;
  std::memmove(app->palette + start * 4, from, size_t(end - start) * 4);
  uint8_t scaled[kPaletteEntries * 4] = {};
  // The stored palette stays unscaled and only the copy sent to the back-end is scaled, so a later
  // brightness change starts from the true colours. The fourth byte of each entry is sent as 0.
  for (int32_t i = 0; i < kPaletteEntries; ++i) {
    for (int32_t c = 0; c < 3; ++c) {
      const float value = float(app->palette[i * 4 + c]) * app->brightness;
      // A brightness above 1 can push a channel past 255, so it is clamped.
      scaled[i * 4 + c] = uint8_t(std::clamp(value, 0.0f, 255.0f));
    }
  }
  const DisplayBackend* backend = display().backend.load();
  if (backend && backend->palette) backend->palette(scaled);
  return 1;
}

void GameApp::SetBrightness(int32_t value) {
  GameApp* app = Get();
  if (!app) return;
  // A value of 12 gives 1.0, 0 gives 0.5 and 24 gives 1.5.
  app->brightness = float(value) * (1.0f / 24.0f) + 0.5f;
  // The whole palette is resent so the new brightness takes effect at once.
  SetPalette(app->palette, 0, kPaletteEntries);
}
