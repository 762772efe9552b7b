#pragma once
// The world a map package was made for, as the Scenario dialog's "Load..." and the
// document's open read it before anything of the package is loaded.
#include <optional>
#include <string>

// The "zorvane" value (empty when absent) of the map information file the package
// itself holds: another archive's file of the same name is not this map's. The
// package is mounted afresh, so a package saved over since is read as it is now, and
// stays mounted. nullopt when it cannot be mounted or holds no such file.
std::optional<std::string> ReadPackageWorld(const char* path);
