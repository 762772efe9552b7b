#pragma once
// What stopped a map package from being saved, for the one message that tells the
// user: the step that failed, in the words the editor has always used for it, and
// the system's reason behind it. Or that the package was written by someone else
// since the map last read or wrote it, which is the user's to decide.
#include "mapmodel/packagestamp.h"

#include <optional>
#include <string>
#include <string_view>

struct SaveFailure {
  // "Could not save map file!", "File bundle failure.  Make sure you have enough disk
  // space." ...
  std::string step;
  // Why, from the error the failing call reported: "there is no space left on the
  // disk". Empty where the step failed for no reason of the system's (a name that
  // is refused).
  std::string reason;
  // Set when the file in the package's place is not the one the save may replace (the
  // one the map was read from or last written to): that file, which the save left as
  // it was. Handed back to the save as the one to replace, it is replaced.
  std::optional<PackageStamp> changedPackage = std::nullopt;
  // The file the save writes when the package's path is a symbolic link: the one at the
  // end of its links. Empty otherwise.
  std::string linkedTo = {};

  // The package as the messages name it: "<package>", or "<package> (a link to
  // <file>)" when it is a link.
  std::string Package(std::string_view packagePath) const {
    return std::string(packagePath) + (linkedTo.empty() ? "" : " (a link to " + linkedTo + ")");
  }
  // "<step>  <package>: <reason>." or, without a reason, "<step>  <package>.".
  std::string Describe(std::string_view packagePath) const {
    return step + "  " + Package(packagePath) + (reason.empty() ? "" : ": " + reason) + ".";
  }
};
