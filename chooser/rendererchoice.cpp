#include "chooser/rendererchoice.h"

#include "renderer/zephmanager.h"

bool WriteRendererChoice(IZephManager& manager, const char* applicationKey) {
  return ZephStoreChoice(applicationKey, manager.GetType(), manager.GetFlags(),
                         manager.GetDescription());
}
