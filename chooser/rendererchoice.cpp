#include "chooser/rendererchoice.h"

#include "renderer/zephmanager.h"
#include "renderer/zephregkey.h"

#include <cstring>
#include <string>

bool WriteRendererChoice(IZephManager& manager, const char* applicationKey) {
  os::deleteRegistryKey(ZephRegKey::ApplicationPath(applicationKey) + "\\RendererOptions");
  ZephRegKey key;
  const char* description = manager.GetDescription();
  const bool written = key.Open(false, applicationKey, "RendererOptions") &&
                       key.WriteDword("RendererType", manager.GetType()) &&
                       key.WriteDword("RendererPrefs", manager.GetFlags()) &&
                       key.WriteString("RendererName", description, static_cast<int>(std::strlen(description)));
  key.Close();
  return written;
}
