#pragma once
// The two divisions of the fixed splitter, as functions over the row or column
// records so they can be checked without windows.

#include "platform/afx/splitter.h"

#include <span>

// Every entry gets the same share of `total` less the gaps; the first entries
// take one pixel more each until the remainder is used up.
void DivideEqually(std::span<CRowColInfo> info, int total, int gap);

// Sizes measured from the far end: the last entry keeps its ideal size and the
// first takes what remains. An entry that would fall below its minimum is hidden
// and its space goes to the entry after it.
void DivideAnchored(std::span<CRowColInfo> info, int total, int gap, int border);
