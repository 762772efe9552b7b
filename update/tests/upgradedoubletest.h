#pragma once

// What tests need of the patch library's stand-in (update/tests/upgradedouble):
// the folders of its variants and its patch format.

#include <string>
#include <utility>
#include <vector>

namespace upgradedouble {

// "full", "noerrortext" or "unloadable": a folder holding that libupgrade.so.
inline std::string folder(const char* variant) {
  return std::string(UPGRADE_DOUBLE_DIR) + "/" + variant;
}

// A patch that replaces each named file (below the folder it is applied to)
// with the bytes given, then deletes the files named in deletions.
inline std::string patch(const std::vector<std::pair<std::string, std::string>>& files,
                         const std::vector<std::string>& deletions = {}) {
  std::string text = "UPGRADE-DOUBLE-PATCH\n";
  for (const auto& [name, data] : files)
    text += "replace " + name + " " + std::to_string(data.size()) + "\n" + data;
  for (const std::string& name : deletions) text += "delete " + name + "\n";
  return text;
}

}  // namespace upgradedouble
