#pragma once
// One listing of the file system: records of the archives, the disk and the
// override folder merged under their lower-case names and sorted by them.
#include "gamefs/qovabundle.h"

#include <cstddef>

struct QovaFindHandle {
  QovaFindList records;
  size_t cursor = 0;
};
