#pragma once
// The renderer choice the game reads: "RendererOptions" under the game's key.

class IZephManager;

// The game's key below "Software\Vendrak Entertainment".
constexpr const char* kGameKey = "Zorvanes";

// Replaces the application's "RendererOptions" key (every value and subkey in it)
// with the manager's current entry: "RendererType" and "RendererPrefs" as DWORDs
// and "RendererName", the description without a terminating zero. False when the
// key could not be made or a value not written.
bool WriteRendererChoice(IZephManager& manager, const char* applicationKey);
