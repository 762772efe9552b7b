#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

// Whether the file at path is the one the metamap describes: its size, then
// the lower-case text of its MD5. 0 when it is; -1 when it cannot be opened,
// -9 for another size, -8 for another digest (also when canceled(), asked
// between blocks, stopped the reading early), 12 when no buffer could be had.
int checkFileContent(const char* path, int64_t size, std::string_view digestText,
                     const std::function<bool()>& canceled);
