// The framework's window procedure over neutral toolkit events: keyboard state,
// key codes into the key ring, mouse events into the event ring.
#include "engine/gameapp.h"

namespace {

// Read from keyDown, which trackKeyboard keeps in step with the toolkit's modifier snapshot.
uint32_t modifierFlags(const GameApp& app) {
  return (app.keyDown[kKeyShift] ? kMouseFlagShift : 0) |
         (app.keyDown[kKeyControl] ? kMouseFlagCtrl : 0);
}

void trackKeyboard(GameApp& app, const WindowEvent& event) {
  const bool keyMessage = event.message == kMessageKeyDown || event.message == kMessageKeyUp ||
                          event.message == kMessageSysKeyDown || event.message == kMessageSysKeyUp;
  // Only virtual keys below 256 are recorded: down messages set the key and up messages clear it.
  if (keyMessage && event.key < 256)
    app.keyDown[event.key] =
        event.message == kMessageKeyDown || event.message == kMessageSysKeyDown;
  // The toolkit's modifier snapshot is the truth for the three modifier keys,
  // also when their own key events went to another window.
  app.keyDown[kKeyShift] = event.modifiers & kModifierShift;
  app.keyDown[kKeyControl] = event.modifiers & kModifierCtrl;
  app.keyDown[kKeyMenu] = event.modifiers & kModifierAlt;
}

// A change of Shift or Ctrl becomes visible in the most recent input event.
void refreshModifiers(GameApp& app, uint32_t message) {
  InputEvent recent;
  // With the ring empty, the newest state is the last mouse state, so the comparison works either
  // way.
  const bool queued = GameApp::PeekNewestEvent(recent) != 0;
  const uint32_t updated =
      (recent.flags & ~(kMouseFlagShift | kMouseFlagCtrl)) | modifierFlags(app);
  // Nothing happens unless the Shift or Ctrl bits actually differ, so a Caps Lock press usually
  // changes nothing.
  if (updated == recent.flags) return;
  recent.flags = updated;
  recent.time = GameApp::GetGameTime();
  recent.message = message;
  recent.doubleClick = 0;
  // With events still queued, the change goes in behind them so that readers see it in order;
  // otherwise only the mouse state is updated.
  if (queued)
    GameApp::PostEvent(recent);
  else
    GameApp::SetMouseState(recent);
}

InputEvent mouseEvent(const GameApp& app, const WindowEvent& event, int32_t doubleClick) {
  InputEvent out;
  out.x = event.x;
  out.y = event.y;
  // Only the three button bits are taken from the toolkit; the modifiers come from keyDown.
  out.flags =
      (event.buttons & (kMouseFlagLeft | kMouseFlagRight | kMouseFlagMiddle)) | modifierFlags(app);
  out.time = GameApp::GetGameTime();
  out.message = event.message;
  out.doubleClick = doubleClick;
  return out;
}

constexpr WindowProcResult handled(int64_t result = 0) {
  return {false, result};
}

constexpr WindowProcResult byDefault() {
  return {true, 0};
}

}  // namespace

WindowProcResult GameApp::WindowProc(const WindowEvent& event) {
  GameApp* app = Get();
  if (!app) return byDefault();
  // Runs before dispatch, so TranslateKey and the Char check below see the key state of this very
  // event.
  trackKeyboard(*app, event);
  switch (event.message) {
    case kMessageClose:
      if (!app->closeHandler) return byDefault();  // the toolkit closes the window
      app->closeHandler(app->closeValue);
      return handled();
    case kMessageKeyDown:
    case kMessageKeyUp:
      if (event.key == kKeyShift || event.key == kKeyControl || event.key == kKeyCapital)
        refreshModifiers(*app, event.message);
      // Key-up only updates state; only key-down produces a game code.
      if (event.message == kMessageKeyDown) TranslateKey(event.key, false);
      return handled();
    case kMessageChar:
      // Characters typed with Ctrl or Alt held are skipped; those combinations reach the ring
      // through TranslateKey.
      if (!app->keyDown[kKeyControl] && !app->keyDown[kKeyMenu]) PutKey(int32_t(event.key));
      return handled();
    // Alt combinations without a game code go to default processing, so the toolkit's own
    // shortcuts still work.
    case kMessageSysKeyDown: return TranslateKey(event.key, true) ? handled() : byDefault();
    case kMessageSysCommand: return event.command == kSysCommandKeyMenu ? handled() : byDefault();
    // Moves are not queued; they only replace the mouse state.
    case kMessageMouseMove: SetMouseState(mouseEvent(*app, event, 0)); return handled();
    case kMessageLeftDown:
    case kMessageLeftUp:
    case kMessageRightDown:
    case kMessageRightUp:
    case kMessageMiddleDown:
    case kMessageMiddleUp: PostEvent(mouseEvent(*app, event, 0)); return handled();
    case kMessageLeftDoubleClick:
    case kMessageRightDoubleClick: PostEvent(mouseEvent(*app, event, 1)); return handled();
    case kMessageDeviceChange:
    case kMessageMediaNotify:
      if (app->deviceHandler) app->deviceHandler(event.message, event.param1, event.param2);
      // Answers 1 whether or not a device handler is installed.
      return handled(1);
    default: return byDefault();
  }
}
