#pragma once
// The renderer choice the game reads: "RendererOptions" under the game's key.

#include <optional>
#include <string>

class IZephManager;

// The game's key below "Software\Vendrak Entertainment".
constexpr const char* kGameKey = "Zorvanes";

// Stores the manager's current entry as the application's renderer choice (see
// ZephStoreChoice): "RendererType" and "RendererPrefs" as DWORDs and "RendererName",
// the description without a terminating zero, and nothing else in the key. False
// when the key could not be made or a value not written.
bool WriteRendererChoice(IZephManager& manager, const char* applicationKey);

// The choice stored under the application's key, as WriteRendererChoice left it.
struct StoredRendererChoice {
  int type = 0;
  int flags = 0;
  std::string description;
};
// Nullopt when the key or one of its three values is missing.
std::optional<StoredRendererChoice> ReadRendererChoice(const char* applicationKey);
// Whether the manager's current entry is the stored one.
bool IsStoredChoice(IZephManager& manager, const StoredRendererChoice& stored);
