/*
 * Keeps renderer entries in four parallel heap tables (type, name, description, flags) that share
 * one index below m_count, with m_cursor holding the current entry or -1. SetFilter and Next step
 * through the entries whose flags contain every filter bit, and the Get accessors read the entry
 * under the cursor. Entries come from Enumerate's registration functions, or from LoadOptions,
 * which turns the stored registry choice or a default into one entry. ChooseDialog moves the
 * cursor to the picked entry and stores it; CreateDevice and CreateDeviceEx build and open a
 * device for the current entry.
 */
#include "renderer/zephmanager.h"

#include <cstring>
#include <new>
#include <string>

#include "platform/os/registry.h"
#include "platform/os/text.h"
#include "renderer/choosermodel.h"
#include "renderer/glidedevice.h"
#include "renderer/mmxdevice.h"
#include "renderer/softwaredevice.h"
#include "renderer/zephregkey.h"
#if ZEPH_FULL_BUILD
#include "renderer/d3ddevice.h"
#endif
#include "support/heap.h"
#include "support/performance.h"

ZephManager::~ZephManager() {
  // Each name and description is a copy owned by the tables, so each is freed before the tables
  // themselves.
  for (int i = 0; i < m_count; ++i) {
    Vendrak_Free(m_names[i]);
    Vendrak_Free(m_descriptions[i]);
  }
  Vendrak_Free(m_types);
  Vendrak_Free(m_names);
  Vendrak_Free(m_descriptions);
  Vendrak_Free(m_flags);
}

void ZephManager::SetFilter(int mask) {
  m_filter = mask;
  // Resetting to -1 makes the next Next start at index 0.
  m_cursor = -1;
}

int ZephManager::Next() {
  for (int i = m_cursor + 1; i < m_count; ++i) {
    // An entry matches only when it has all the filter bits. With filter 0x2, flags 0x10002 match
    // and 0x10001 do not; filter 0 matches every entry.
    if ((m_flags[i] & m_filter) == m_filter) {
      m_cursor = i;
      return 1;
    }
  }
  // Running off the end clears the cursor, so a following Next starts over from the first entry.
  m_cursor = -1;
  return 0;
}

int ZephManager::GetFlags() {
  return current() ? m_flags[m_cursor] : 0;
}

const char* ZephManager::GetName() {
  return current() ? m_names[m_cursor] : "";
}

int ZephManager::GetType() {
  return current() ? m_types[m_cursor] : 0;
}

const char* ZephManager::GetDescription() {
  return current() ? m_descriptions[m_cursor] : "";
}

namespace {

// Grows one parallel table to `count` elements; false leaves it as it was.
template <typename T>
bool growTable(T*& table, int count) {
  // The size is computed in size_t, so a large count does not overflow int.
  void* grown = Vendrak_Realloc(table, sizeof(T) * static_cast<size_t>(count));
  if (grown == nullptr) return false;
  table = static_cast<T*>(grown);
  return true;
}

}  // namespace

int ZephManager::AddEntry(int type, const char* name, const char* description, int flags) {
  char* nameCopy = Vendrak_StrDup(name);
  char* descriptionCopy = Vendrak_StrDup(description);
  const int grown = m_count + 1;
  // Tables that did grow keep their size; the count only moves when all four did.
  if (nameCopy == nullptr || descriptionCopy == nullptr || !growTable(m_types, grown) ||
      !growTable(m_names, grown) || !growTable(m_descriptions, grown) ||
      !growTable(m_flags, grown)) {
    Vendrak_Free(nameCopy);
    Vendrak_Free(descriptionCopy);
    return m_count;
  }
  // The entry goes in at the old count, and the count is raised last, only after every table is
  // large enough.
  m_types[m_count] = type;
  m_names[m_count] = nameCopy;
  m_descriptions[m_count] = descriptionCopy;
  m_flags[m_count] = flags;
  return ++m_count;
}

void ZephManager::Enumerate() {
  // In table order; exactly one of the two software pairs adds entries.
  using Registration = void (*)(ZephManager*);
  static const Registration registrations[] = {
    ZephRegisterGlide,
#if ZEPH_FULL_BUILD
    ZephRegisterD3D,
#endif
    ZephRegisterMMX,
    ZephRegisterSoftware,
  };
  // Each registration function receives this manager, called in table order.
  for (Registration registration : registrations) registration(this);
}

int ZephManager::LoadOptions(ZephInstance, const char* applicationKey) {
  ZephRegKey key;
  // The key is opened for reading only. When it is missing, every read returns its default, and
  // the default entry below is added.
  key.Open(true, applicationKey, "RendererOptions");
  const int type = key.ReadDword("RendererType", 0);
  const int prefs = key.ReadDword("RendererPrefs", 0);
  // One byte of the 256 stays zero, so a stored name of 256 bytes or more is cut
  // rather than left without its end.
  char name[256] = {};
  key.ReadString("RendererName", name, sizeof name - 1, nullptr);

  // A stored choice is used only when the type is 1 to 4, the prefs hold no bits beyond 0x10000
  // and the low four, and the name is not empty. For example, prefs 0x10002 pass and 0x20000 fail.
  // The stored name becomes the description.
  if (type >= 1 && type <= 4 && prefs == (prefs & 0x1000F) && name[0] != '\0') {
    AddEntry(type, "???", name, prefs);
  } else {
    // The default entry always carries 0x10000, plus the fullscreen or the windowed bit to suit
    // the current filter.
    const int flags = (m_filter & ZEPH_ENTRY_FULLSCREEN) ? 0x10002 : 0x10001;
    if (Vendrak_HasMMX())
      AddEntry(ZEPH_TYPE_MMX, "???", "default MMX", flags);
    else
      AddEntry(ZEPH_TYPE_SOFTWARE, "???", "default software", flags);
  }
  // Index 0 becomes current. This is the first table entry, not necessarily the one just added.
  m_cursor = 0;
  key.Close();
  return 1;
}

namespace {

bool isChoiceValue(const std::string& name) {
  return os::equalNoCase(name, "RendererType") || os::equalNoCase(name, "RendererPrefs") ||
         os::equalNoCase(name, "RendererName");
}

}  // namespace

bool ZephStoreChoice(const char* applicationKey, int type, int flags, const char* description) {
  ZephRegKey key;
  if (!key.Open(false, applicationKey, "RendererOptions")) return false;
  // The three values are written through the creating key before anything else is touched.
  if (!key.WriteDword("RendererType", type) || !key.WriteDword("RendererPrefs", flags) ||
      !key.WriteString("RendererName", description, static_cast<int>(std::strlen(description))))
    return false;
  const std::string path = key.key()->path();
  key.Close();
  // The first key is closed, and the same path is then opened directly to list and remove its
  // other contents.
  std::optional<os::RegistryKey> options = os::RegistryKey::open(path);
  if (!options) return false;
  for (const os::RegistryValue& value : options->values()) {
    // Names are compared ignoring case, so "renderertype" is kept as well.
    if (!isChoiceValue(value.name)) options->deleteValue(value.name);
  }
  for (const std::string& subkey : options->subkeyNames())
    os::deleteRegistryKey(path + "\\" + subkey);
  return true;
}

int ZephManager::ChooseDialog(ZephInstance instance, const char* applicationKey) {
  m_instance = instance;
  Enumerate();
  int result;
  {
    // The model is destroyed at the end of this block, before the cursor is moved.
    ZephChooserModel model(*this);
    result = ZephRunChooser(model);
  }
  if (result < 0) return 0;
  // Next is called result + 1 times. Starting from cursor -1, result 0 makes the first matching
  // entry current and result 2 the third.
  for (int i = 0; i <= result; ++i) Next();
  if (!current()) return 0;
  // Returns 1 only when the choice was also written to the registry.
  return ZephStoreChoice(applicationKey, GetType(), GetFlags(), GetDescription()) ? 1 : 0;
}

namespace {

IZephDevice* newDeviceOfType(int type) {
  switch (type) {
    case ZEPH_TYPE_SOFTWARE: return new (std::nothrow) ZephSoftwareDevice;
    case ZEPH_TYPE_MMX: return new (std::nothrow) ZephMMXDevice;
#if ZEPH_FULL_BUILD
    case ZEPH_TYPE_D3D: return new (std::nothrow) ZephD3DDevice;
#endif
    case ZEPH_TYPE_GLIDE: return new (std::nothrow) ZephGlideDevice;
    default: return nullptr;
  }
}

}  // namespace

IZephDevice* ZephManager::openCurrent(ZephInstance instance, ZephWindow window, int width,
                                      int height, int bitsPerPixel, int depthBuffer, bool openEx) {
  // With no current entry GetType gives 0, which creates no device.
  IZephDevice* device = newDeviceOfType(GetType());
  if (device == nullptr) return nullptr;
  const int fullScreen = (GetFlags() & ZEPH_ENTRY_FULLSCREEN) ? 1 : 0;
  const int opened = openEx ? device->OpenEx(instance, window, GetDescription(), width, height,
                                             bitsPerPixel, depthBuffer, fullScreen)
                            : device->Open(instance, window, GetDescription(), width, height,
                                           bitsPerPixel, fullScreen);
  // A device that fails to open is deleted here, so the caller gets either an open device or null.
  if (opened == 0) {
    delete device;
    return nullptr;
  }
  return device;
}

IZephDevice* ZephManager::CreateDeviceEx(ZephInstance instance, ZephWindow window, int width,
                                         int height, int bitsPerPixel, int depthBuffer) {
  return openCurrent(instance, window, width, height, bitsPerPixel, depthBuffer, true);
}

IZephDevice* ZephManager::CreateDevice(ZephInstance instance, ZephWindow window, int width,
                                       int height, int bitsPerPixel) {
  // Goes through Open, so the depth buffer value 0 is never passed to the device.
  return openCurrent(instance, window, width, height, bitsPerPixel, 0, false);
}
