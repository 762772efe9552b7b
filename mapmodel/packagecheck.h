#pragma once
// What a map package holds, checked before any map is touched: a package comes from
// another user and may be anything. The answer says, in one sentence for the user,
// what keeps the package from loading, or gives the world it was made for.
#include <string>
#include <string_view>

struct PackageCheck {
  // Empty when the package loads; otherwise what is wrong, as the end of a sentence
  // that names the file: "it is not a map package, or its archive is damaged".
  std::string fault;
  // The "zorvane" value of the map's information file, when the package loads.
  std::string world;

  bool Loads() const { return fault.empty(); }
  // "Cannot open <path>: <fault>."
  std::string Message(std::string_view path) const {
    return "Cannot open " + std::string(path) + ": " + fault + ".";
  }
};
