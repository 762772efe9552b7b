#pragma once
// The renderer choice the game reads: "RendererOptions" under the game's key.

class IZephManager;

// The game's key below "Software\Vendrak Entertainment".
constexpr const char* kGameKey = "Zorvanes";

// Stores the manager's current entry as the application's renderer choice (see
// ZephStoreChoice): "RendererType" and "RendererPrefs" as DWORDs and "RendererName",
// the description without a terminating zero, and nothing else in the key. False
// when the key could not be made or a value not written.
bool WriteRendererChoice(IZephManager& manager, const char* applicationKey);
