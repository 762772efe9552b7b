#pragma once
// The file system's process-wide state, reached through the framework record.
// Internal to the file-system sources.
#include "gamefs/qovamountindex.h"

#include <string>
#include <vector>

class QovaBundle;

struct QovaFileSystemState {
  std::vector<QovaBundle*> mounts;  // in mount order
  QovaMountIndex mountIndex;        // the names the mounts answer
  bool hasOverride = false;
  std::string overridePath;  // ends in a backslash
  bool hasKeyFile = false;
  std::string keyFile;
  std::string startFolder;    // Windows form, at most 255 characters
  std::string currentFolder;  // as last set through SetCurrentDirectory
};

// The state of the global record, or null before GameApp::Init.
QovaFileSystemState* CurrentFileSystemState();
