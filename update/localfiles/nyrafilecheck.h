#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// What checkFileContent gives when canceled() stopped the reading: the file
// was found neither right nor wrong (the library's value of a cancel).
inline constexpr int kFileCheckCanceled = -18;

// Whether the file at path is the one the metamap describes: its size, then
// the lower-case text of its MD5. 0 when it is; -1 when it cannot be opened,
// -9 for another size, -8 for another digest (also when a read error stopped
// the reading early), kFileCheckCanceled when canceled(), asked before each
// block, stopped it, 12 when no buffer could be had.
int checkFileContent(const char* path, int64_t size, std::string_view digestText,
                     const std::function<bool()>& canceled);
