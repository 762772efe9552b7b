#pragma once
// Writes the demo game data set into a folder: the two archives and the map
// packages below "Maps". Everything is made in a staging folder inside the target
// folder and moved into place at the end, the core archive last: its presence marks
// a complete set, and an interrupted run leaves either the previous set or no core
// archive, never a mixture. Map packages of other names in "Maps" are left alone.
#include "tools/demodata/demoset.h"

#include <string>

namespace demodata {

// `folder` is a Linux path; it is created when missing. False (with a message on
// stderr) when anything cannot be written. The process needs a started GameApp;
// its current folder changes while the set is written and is put back after.
bool WriteDemoData(const std::string& folder, DemoSize size);

}  // namespace demodata
