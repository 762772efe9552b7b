/*
 * Checks names that are joined below a folder, splitting at either slash: isConfinedName refuses
 * absolute or drive-prefixed names, ".." components and control characters, and
 * componentsFitNameLimit bounds the length of each component.
 */
#include "update/localfiles/nyraconfinedname.h"

#include "platform/os/paths.h"

bool isConfinedName(std::string_view name) {
  if (!name.empty() && (name.front() == '\\' || name.front() == '/')) return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  size_t start = 0;
  // i runs up to name.size() so that the last component is checked too, as ".." in "a/..".
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '\\' || name[i] == '/') {
      if (name.substr(start, i - start) == "..") return false;
      start = i + 1;
    } else if (static_cast<unsigned char>(name[i]) < 0x20 || name[i] == 0x7F) {
      return false;
    }
  }
  return true;
}

bool componentsFitNameLimit(std::string_view name) {
  size_t start = 0;
  for (size_t i = 0; i <= name.size(); ++i)
    if (i == name.size() || name[i] == '\\' || name[i] == '/') {
      if (i - start > os::kMaxNameLength) return false;
      start = i + 1;
    }
  return true;
}
