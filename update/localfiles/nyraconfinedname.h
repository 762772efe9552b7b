#pragma once

#include <string_view>

// Whether a name taken from a download or a package stays below the folder
// it is joined to: not absolute, no drive prefix, no ".." component, no
// control characters. Backslashes and slashes both separate components. The
// empty name (the folder itself) is confined.
bool isConfinedName(std::string_view name);

// Whether no component of the name is longer than one name in a folder may
// be (os::kMaxNameLength characters).
bool componentsFitNameLimit(std::string_view name);
