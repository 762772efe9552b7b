/*
 * Stores, reads back and compares the renderer choice kept in the RendererOptions key. The write
 * hands the manager's current entry to ZephStoreChoice, and the read yields a value only when
 * type, flags and name are all present.
 */
#include "chooser/rendererchoice.h"

#include "renderer/zephmanager.h"
#include "renderer/zephregkey.h"

bool WriteRendererChoice(IZephManager& manager, const char* applicationKey) {
  return ZephStoreChoice(applicationKey, manager.GetType(), manager.GetFlags(),
                         manager.GetDescription());
}

std::optional<StoredRendererChoice> ReadRendererChoice(const char* applicationKey) {
  ZephRegKey key;
  if (!key.Open(true, applicationKey, "RendererOptions")) return std::nullopt;
  // -1 is the default ReadDword answers for an absent value, so it marks that value as missing.
  const int missing = -1;
  StoredRendererChoice stored;
  stored.type = key.ReadDword("RendererType", missing);
  stored.flags = key.ReadDword("RendererPrefs", missing);
  char name[256] = {};
  // One byte is held back, so the zeroed buffer always ends in a terminating zero.
  key.ReadString("RendererName", name, sizeof name - 1, "");
  key.Close();
  stored.description = name;
  if (stored.type == missing || stored.flags == missing || stored.description.empty())
    return std::nullopt;
  return stored;
}

bool IsStoredChoice(IZephManager& manager, const StoredRendererChoice& stored) {
  return manager.GetType() == stored.type && manager.GetFlags() == stored.flags &&
         stored.description == manager.GetDescription();
}
