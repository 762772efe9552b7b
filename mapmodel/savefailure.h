#pragma once
// What stopped a map package from being saved, for the one message that tells the
// user: the step that failed, in the words the editor has always used for it, and
// the system's reason behind it.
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

  // "<step>  <package>: <reason>." or, without a reason, "<step>  <package>."
  std::string Describe(std::string_view packagePath) const {
    return step + "  " + std::string(packagePath) + (reason.empty() ? "" : ": " + reason) + ".";
  }
};
