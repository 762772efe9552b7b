#pragma once
// The renderer manager: lists the renderer entries this machine offers, walks them
// through a filter, remembers the chosen one in the application's
// "RendererOptions" registry values and creates the device of the current entry.

#include <cstdint>

#include "renderer/zephdevice.h"

class IZephManager {
 public:
  virtual ~IZephManager() = default;
  virtual void SetFilter(int mask) = 0;
  virtual int Next() = 0;
  virtual int GetFlags() = 0;
  virtual const char* GetName() = 0;
  virtual int GetType() = 0;
  virtual const char* GetDescription() = 0;
  virtual int ChooseDialog(ZephInstance instance, const char* applicationKey) = 0;
  virtual int LoadOptions(ZephInstance instance, const char* applicationKey) = 0;
  virtual IZephDevice* CreateDeviceEx(ZephInstance instance, ZephWindow window, int width,
                                      int height, int bitsPerPixel, int depthBuffer) = 0;
  virtual IZephDevice* CreateDevice(ZephInstance instance, ZephWindow window, int width, int height,
                                    int bitsPerPixel) = 0;
  virtual void Enumerate() = 0;
};

// Entry flags.
constexpr int ZEPH_ENTRY_ALWAYS = 0x10000;
constexpr int ZEPH_ENTRY_WINDOWED = 0x1;
constexpr int ZEPH_ENTRY_FULLSCREEN = 0x2;

// Device types.
constexpr int ZEPH_TYPE_SOFTWARE = 1;
constexpr int ZEPH_TYPE_MMX = 2;
constexpr int ZEPH_TYPE_D3D = 3;
constexpr int ZEPH_TYPE_GLIDE = 4;

class ZephManager : public IZephManager {
 public:
  ZephManager() = default;
  ~ZephManager() override;
  ZephManager(const ZephManager&) = delete;
  ZephManager& operator=(const ZephManager&) = delete;

  void SetFilter(int mask) override;
  int Next() override;
  // The accessors answer 0 or an empty text while no entry is current.
  int GetFlags() override;
  const char* GetName() override;
  int GetType() override;
  const char* GetDescription() override;
  int ChooseDialog(ZephInstance instance, const char* applicationKey) override;
  int LoadOptions(ZephInstance instance, const char* applicationKey) override;
  IZephDevice* CreateDeviceEx(ZephInstance instance, ZephWindow window, int width, int height,
                              int bitsPerPixel, int depthBuffer) override;
  IZephDevice* CreateDevice(ZephInstance instance, ZephWindow window, int width, int height,
                            int bitsPerPixel) override;
  void Enumerate() override;

  // Appends one entry with copies of both texts; returns the new count (the old
  // one when the tables cannot grow).
  int AddEntry(int type, const char* name, const char* description, int flags);

  int count() const { return m_count; }
  int cursor() const { return m_cursor; }

 private:
  bool current() const { return m_cursor >= 0 && m_cursor < m_count; }
  IZephDevice* openCurrent(ZephInstance instance, ZephWindow window, int width, int height,
                           int bitsPerPixel, int depthBuffer, bool openEx);

  int32_t m_filter = 0;
  int32_t* m_types = nullptr;
  char** m_names = nullptr;
  char** m_descriptions = nullptr;
  int32_t* m_flags = nullptr;
  int32_t m_count = 0;
  int32_t m_cursor = -1;
  ZephInstance m_instance = nullptr;
};

int ZephCheckVersion(int interfaceVersion, int secondNumber, const char* expectedVersion);
IZephManager* ZephCreateManager();
void ZephDestroyManager(IZephManager* manager);
void ZephDestroyDevice(IZephDevice* device);

// Stores a renderer choice under the application's key ("Software\Vendrak
// Entertainment\<applicationKey>\RendererOptions") as exactly the three values
// "RendererType", "RendererPrefs" and "RendererName" (without a terminating zero).
// The values are written before the key's other values and subkeys are removed, so
// a failed write never leaves the application without a stored renderer. False
// when the key could not be opened or a value not written.
bool ZephStoreChoice(const char* applicationKey, int type, int flags, const char* description);

// The library's version text.
extern const char* const ZEPH_VERSION_TEXT;
