#pragma once

#include <string_view>

// Orders two package versions as people number them: dot-separated parts in
// turn, the leading digits of a part as a number, what follows them as text
// without regard to case; a missing part counts as 0. Negative, 0 or
// positive as a is older, the same or newer; 0 when either is empty, since
// then there is nothing to compare.
int compareVersions(std::string_view a, std::string_view b);
