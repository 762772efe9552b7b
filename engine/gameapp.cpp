/*
 * Sets up and shuts down the framework record and provides the small services reached through the
 * global pointer. Accessors fall back to zero or do nothing while no record is registered, message
 * boxes take the record's title as caption, rectangle tests use inclusive edges, and thin wrappers
 * cover the platform's user-name, thread, sleep and checksum calls. SetDefaults fills the
 * requested values, which Init then copies into the live screen size and table flags. Init
 * registers the record before starting the key buffer, input rings, file system and colour tables,
 * and Shutdown releases them.
 */
#include "engine/gameapp.h"

#include "engine/colortables.h"
#include "gamefs/checksum.h"
#include "gamefs/qovafilesystem.h"
#include "platform/os/clock.h"
#include "platform/os/messagebox.h"
#include "platform/os/thread.h"

#include <pwd.h>
#include <unistd.h>
#include <atomic>
#include <cstring>

namespace {

// Set by Init from whichever thread starts the framework; FatalError reads it from
// any thread.
std::atomic<GameApp*> theGameApp{nullptr};

// Clears the whole field and copies at most 127 characters, so the title is always terminated; a
// null title leaves it empty.
void copyTitle(GameApp& app, const char* title) {
  std::memset(app.title, 0, sizeof app.title);
  if (title) std::strncpy(app.title, title, sizeof app.title - 1);
}

}  // namespace

void GameApp::SetDefaults(GameApp& app) {
  app.requestedWidth = 640;
  app.requestedHeight = 480;
  // Clip edges are inclusive, matching PointInRect, so 639 and 479 are the last column and row of
  // a 640x480 screen.
  app.clip = {0, 0, 639, 479};
  app.requestedTables = 0;
  app.brightness = 1.0f;
}

int32_t GameApp::Init(GameApp& app, const char* title) {
  // Stored first, so Get returns this record during the calls below and from then on.
  theGameApp.store(&app);
  // Linux has no system-wide mouse-trails setting to save and switch off.
  app.savedMouseTrails = 0;
  copyTitle(app, title);
  app.frameTimeAccumulated = 0;
  app.framesCounted = 0;
  app.framesPerSecond = 0;
  app.lastFrameTime = uint32_t(GetRealTime());
  app.closeHandler = nullptr;
  app.closeValue = 0;
  app.deviceHandler = nullptr;
  app.screenSet = 0;
  // Clears a quit flag left over from earlier use of the record.
  app.flags &= ~kFlagQuit;

  InitKeyBuffer(kMaxKeys);
  InitInput(kEditorEventCapacity);
  QovaFileSystem::Create(app);

  app.screenWidth = app.requestedWidth;
  app.screenHeight = app.requestedHeight;
  // Only the table bits are replaced by the request; the quit bit and other bits stay, and the
  // flags already carry the request when AllocateRequested runs.
  app.flags = (app.flags & ~kTableMask) | (app.requestedTables & kTableMask);
  ColorTables::AllocateRequested(app);
  return 1;
}

// Releases what Init started, but the global record stays registered, so Get still returns it
// afterwards.
void GameApp::Shutdown(GameApp& app) {
  ShutdownInput();
  ClearKeys();
  QovaFileSystem::Destroy(app);
  ColorTables::FreeAll(app);
}

GameApp* GameApp::Get() {
  return theGameApp.load();
}

// Returns 1 whether or not a record exists.
int32_t GameApp::SetScreenSize(int32_t width, int32_t height) {
  if (GameApp* app = Get()) {
    app->screenWidth = width;
    app->screenHeight = height;
  }
  return 1;
}

int32_t GameApp::GetScreenWidth() {
  const GameApp* app = Get();
  return app ? app->screenWidth : 0;
}

void GameApp::SetTransparentIndex(int32_t index) {
  if (GameApp* app = Get()) app->transparentIndex = index;
}

int32_t GameApp::GetTransparentIndex() {
  const GameApp* app = Get();
  return app ? app->transparentIndex : 0;
}

int32_t GameApp::GetScreenHeight() {
  const GameApp* app = Get();
  return app ? app->screenHeight : 0;
}

void GameApp::SetCloseHandler(CloseHandler handler, int32_t value) {
  if (GameApp* app = Get()) {
    app->closeHandler = handler;
    app->closeValue = value;
  }
}

void GameApp::SetDeviceHandler(DeviceHandler handler) {
  if (GameApp* app = Get()) app->deviceHandler = handler;
}

bool GameApp::IsQuitRequested() {
  const GameApp* app = Get();
  return app && (app->flags & kFlagQuit);
}

namespace {

const char* captionOf(const GameApp* app) {
  return app ? app->title : "";
}

}  // namespace

void GameApp::ShowMessage(const char* text, bool error) {
  // Null text shows nothing; an error adds the stop icon and the system-modal style to the OK
  // button.
  if (!text) return;
  const uint32_t style =
      error ? (os::kButtonsOk | os::kIconStop | os::kSystemModal) : os::kButtonsOk;
  os::messageBox(text, captionOf(Get()), style);
}

void GameApp::FatalError(const char* text) {
  // The hook shows the box on the GUI thread, or asks for it with a bounded wait
  // from any other thread, and then ends the process with exit code 1.
  os::fatalError(text ? text : "", captionOf(Get()));
}

void GameApp::QuitWithMessage(const char* text) {
  // The quit flag is set before the box is shown, so IsQuitRequested reports it from the moment
  // the box appears.
  if (GameApp* app = Get()) app->flags |= kFlagQuit;
  ShowMessage(text, false);
}

void GameApp::ShowErrorBox(const char* text) {
  // Captioned "Error" rather than with the title, so it needs no registered record.
  os::messageBox(text ? text : "", "Error", os::kButtonsOk | os::kTopMost);
}

bool GameApp::PointInRect(const SurfaceRect& rect, int32_t x, int32_t y) {
  return rect.left <= x && x <= rect.right && rect.top <= y && y <= rect.bottom;
}

bool GameApp::RectInRect(const SurfaceRect& inner, const SurfaceRect& outer) {
  const auto within = [](int32_t v, int32_t low, int32_t high) { return low <= v && v <= high; };
  return within(inner.left, outer.left, outer.right) &&
         within(inner.right, outer.left, outer.right) &&
         within(inner.top, outer.top, outer.bottom) &&
         within(inner.bottom, outer.top, outer.bottom);
}

bool GameApp::RectsOverlap(const SurfaceRect& a, const SurfaceRect& b) {
  // Touching edges count as overlap: with a.right at 10 and b.left at 10 the rectangles overlap.
  return b.right >= a.left && a.right >= b.left && b.bottom >= a.top && a.bottom >= b.top;
}

int32_t GameApp::GetUserName(char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = '\0';
  struct passwd entry {};
  struct passwd* found = nullptr;
  // Holds the strings that getpwuid_r points into. If the name does not fit in size together with
  // its terminator, the function returns 0 and leaves buffer empty.
  char strings[1024];
  if (::getpwuid_r(::geteuid(), &entry, strings, sizeof strings, &found) != 0 || !found ||
      !found->pw_name || !found->pw_name[0] || std::strlen(found->pw_name) >= size)
    return 0;
  std::strcpy(buffer, found->pw_name);
  return 1;
}

// Strings end at a NUL or a line feed. With n of 0 the buffer itself is returned, and each step
// moves past one terminator, so for "ab", line feed, "cd" an n of 1 points at "cd". The walk also
// steps past a NUL, so buffer must hold at least n ended strings.
const char* GameApp::GetNthString(const char* buffer, int32_t n) {
  const char* at = buffer;
  for (int32_t i = 0; i < n; ++i) {
    while (*at != '\0' && *at != '\n') ++at;
    ++at;  // past the NUL or line feed that ended this string
  }
  return at;
}

char* GameApp::GetNthString(char* buffer, int32_t n) {
  return const_cast<char*>(GetNthString(static_cast<const char*>(buffer), n));
}

bool GameApp::StartThread(ThreadProcedure procedure, size_t stackSize, void* argument) {
  if (!procedure) return false;
  os::Thread thread;
  // The procedure runs with argument on the new thread, which is detached, so the caller cannot
  // join it.
  if (!thread.start([procedure, argument] { procedure(argument); }, stackSize)) return false;
  thread.detach();
  return true;
}

void GameApp::Sleep(uint32_t milliseconds) {
  os::sleepMs(milliseconds);
}

uint32_t GameApp::Checksum(const void* data, size_t length) {
  return ::Checksum::Compute(data, length);
}
