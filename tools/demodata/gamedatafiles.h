#pragma once
// The set's TDF text files: "gamedata\sidedata.tdf", "gamedata\moveinfo.tdf", the
// unit files "units\*.fbi" and the feature files "features\<folder>\*.tdf", and the
// stray plain files. Each writes the files of one archive's tree.
#include "tools/demodata/demoset.h"

namespace demodata {

bool WriteSideData(const DemoSet& set);
bool WriteMoveInfo(const DemoSet& set);
bool WriteUnitFiles(const DemoSet& set, Archive archive);
bool WriteFeatureFiles(const DemoSet& set, Archive archive);
bool WriteStrayFiles(const DemoSet& set, Archive archive);

}  // namespace demodata
