#pragma once
// The game's archives, mounted once at start-up: "*.ufo" then "*.qva" in the
// program's folder (which becomes the current folder), then those of the first
// CD-ROM drive. They stay mounted until the program ends.
#include <string>
#include <vector>

// The number of archives mounted.
int MountDataArchives(const std::string& programFolder);

// The folder start-up takes the game data from: the program's own folder, unless
// another was set (tests run the editor from the build tree, away from any game
// data). An empty folder restores the program's.
std::string DataFolder();
void SetDataFolder(std::string folder);

// The worlds: the folders under "sections" (archives and disk merged, in the file
// system's name order), without those whose names begin with '.'.
std::vector<std::string> ListWorlds();
