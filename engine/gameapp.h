#pragma once
// The engine's framework record: one per process, owned by the program and made
// the global record by GameApp::Init. It carries the screen settings, palette,
// input rings, colour tables and the file system's state, and offers the small
// services everything else in the engine reaches through GameApp::Get.
#include "engine/inputevent.h"
#include "engine/surfacerect.h"

#include <cstddef>
#include <cstdint>

class Surface;
struct GafFrame;
struct QovaFileSystemState;

class GameApp {
 public:
  using CloseHandler = void (*)(int32_t value);
  using DeviceHandler = void (*)(uint32_t message, uint64_t param1, int64_t param2);
  using TimerCallback = void (*)(int32_t userValue);
  using ThreadProcedure = void (*)(void* argument);

  // Bits of flags and requestedTables.
  static constexpr uint32_t kTableAlpha = 0x01;
  static constexpr uint32_t kTableShade = 0x02;
  static constexpr uint32_t kTableLight = 0x04;
  static constexpr uint32_t kTableGray = 0x08;
  static constexpr uint32_t kTableBlue = 0x10;
  static constexpr uint32_t kTableMask = 0x1F;
  static constexpr uint32_t kFlagQuit = 0x20;

  static constexpr int32_t kMaxKeys = 30;
  static constexpr int32_t kEditorEventCapacity = 20;
  static constexpr int32_t kTimerSlots = 10;

  CloseHandler closeHandler = nullptr;
  int32_t closeValue = 0;
  DeviceHandler deviceHandler = nullptr;
  Surface* screenSurface = nullptr;
  uint8_t* alphaTable = nullptr;
  uint8_t* shadeTable = nullptr;
  uint8_t* lightTable = nullptr;
  uint8_t* grayTable = nullptr;
  uint8_t* blueTable = nullptr;
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;
  int32_t screenSet = 0;
  int32_t transparentIndex = 0;
  uint32_t clockSpeed = 0;  // thousandths of real time
  int32_t savedMouseTrails = 0;
  uint32_t flags = 0;

  int32_t keyCapacity = 0;
  int32_t keys[kMaxKeys] = {};
  int32_t keyWrite = 0;
  int32_t keyRead = 0;
  // Keys held down now, by virtual key, as the window events reported them.
  bool keyDown[256] = {};

  int32_t eventCapacity = 0;
  InputEvent* events = nullptr;  // heap block "MOUSE EVENTS"
  int32_t eventWrite = 0;
  int32_t eventRead = 0;
  InputEvent lastMouse;

  uint32_t frameTimeAccumulated = 0;
  uint32_t lastFrameTime = 0;
  int32_t framesCounted = 0;
  int32_t framesPerSecond = 0;

  SurfaceRect clip;
  int32_t requestedWidth = 0;
  int32_t requestedHeight = 0;
  uint16_t requestedTables = 0;
  char title[128] = {};
  uint8_t palette[1024] = {};
  float brightness = 0.0f;
  QovaFileSystemState* fileSystem = nullptr;

  // Set-up and shut-down.
  static void SetDefaults(GameApp& app);
  static int32_t Init(GameApp& app, const char* title);
  static void Shutdown(GameApp& app);
  static GameApp* Get();
  static int32_t SetScreenSize(int32_t width, int32_t height);
  static int32_t GetScreenWidth();
  static int32_t GetScreenHeight();
  // The colour index textured polygons skip (the editor sets 5 before it draws
  // a model); nothing happens without a framework record.
  static void SetTransparentIndex(int32_t index);
  static int32_t GetTransparentIndex();
  static void SetCloseHandler(CloseHandler handler, int32_t value);
  static void SetDeviceHandler(DeviceHandler handler);
  static bool IsQuitRequested();

  // Messages. The caption is the record's title.
  static void ShowMessage(const char* text, bool error);
  [[noreturn]] static void FatalError(const char* text);
  static void QuitWithMessage(const char* text);
  static void ShowErrorBox(const char* text);

  // Clock and timers, milliseconds.
  static int64_t GetRealTime();
  // Replaces the real-time clock (null restores the seconds clock), so replays and
  // tests can drive game time; returns the source in use before.
  using RealTimeSource = int64_t (*)();
  static RealTimeSource SetRealTimeSource(RealTimeSource source);
  static uint32_t GetGameTime();
  static void SetClockSpeed(uint32_t speed);
  static uint32_t GetClockSpeed();
  static int32_t AddTimer(int32_t period, int32_t userValue, TimerCallback callback);
  static int32_t RemoveTimer(int32_t index);
  static void ClearTimers();
  static void TickTimers();
  static void CountFrame(GameApp& app);
  static int32_t GetFrameRate();

  // Utilities.
  static bool PointInRect(const SurfaceRect& rect, int32_t x, int32_t y);
  static bool RectInRect(const SurfaceRect& inner, const SurfaceRect& outer);
  static bool RectsOverlap(const SurfaceRect& a, const SurfaceRect& b);
  static int32_t GetUserName(char* buffer, size_t size);
  static char* GetNthString(char* buffer, int32_t n);
  static const char* GetNthString(const char* buffer, int32_t n);
  static bool StartThread(ThreadProcedure procedure, size_t stackSize, void* argument);
  static void Sleep(uint32_t milliseconds);
  static uint32_t Checksum(const void* data, size_t length);

  // Keys (gameinput.cpp).
  static void InitKeyBuffer(int32_t n);
  static void ClearKeys();
  static int32_t GetKey();
  static int32_t PeekKey();
  static void PutKey(int32_t code);
  static int32_t IsKeyDown(int32_t code);
  static int32_t TranslateKey(uint32_t virtualKey, bool systemKey);

  // Input events (gameinput.cpp).
  static void InitInput(int32_t n, int32_t startThread = 0);
  static void ShutdownInput();
  static void ClearEvents();
  static void PostEvent(const InputEvent& event);
  static int32_t GetEvent(InputEvent& out);
  static int32_t PeekEvent(InputEvent& out);
  static int32_t PeekNewestEvent(InputEvent& out);
  static void SetMouseState(const InputEvent& event);
  static void GetMouseState(InputEvent& out);

  // Software cursor and its mouse thread (softcursor.cpp).
  static void SetCursorEnabled(int32_t flag);
  static void SetCursorImage(const GafFrame* frame);
  static const GafFrame* GetCursorImage();
  static void HideCursor();
  static void ShowCursor();
  static void PaintCursor();
  static void PlaceCursor();
  static void DrawCursor();
  static void RestoreCursorArea();
  static void SetCursorPos(int32_t x, int32_t y);
  static void GetCursorPos(int32_t& x, int32_t& y);
  static int32_t StartMouseThread();
  static int32_t StopMouseThread();

  // Display hooks, screen and palette (displayhooks.cpp). A display back-end
  // attaches its three calls; without one LockDisplay fails and the other two
  // succeed doing nothing.
  struct DisplayBackend {
    int32_t (*lock)(Surface& header) = nullptr;
    int32_t (*unlock)(Surface& header) = nullptr;
    int32_t (*present)(Surface& header, const SurfaceRect* first,
                       const SurfaceRect* second) = nullptr;
    void (*palette)(const uint8_t* scaledEntries) = nullptr;
  };
  static void SetDisplayBackend(const DisplayBackend* backend);
  static int32_t LockDisplay(Surface& header);
  static int32_t UnlockDisplay(Surface& header);
  static int32_t PresentDisplay(Surface& header, const SurfaceRect* first,
                                const SurfaceRect* second);
  static void SetScreenSurface(Surface* surface);
  static Surface* GetScreen();
  static int32_t GetScreenSurface(Surface& header);
  static void PushDisplayLock(Surface* header, int32_t presentFlag);
  static void PopDisplayLock();
  static int32_t GetDisplayLockCount();
  static void UnwindDisplayLocks();
  static int32_t SetPalette(const uint8_t* entries, int32_t first, int32_t count);
  static void SetBrightness(int32_t value);

  // Feeds one toolkit event into the rings (gamewindow.cpp).
  static WindowProcResult WindowProc(const WindowEvent& event);
};
