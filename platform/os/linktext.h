#pragma once
// Reading the text of a symbolic link, shared by the path-based file functions and
// the confined folders.

#include <sys/stat.h>

#include <optional>
#include <string>

namespace os {

// The text of the link `name` in the folder (an open descriptor, or AT_FDCWD for a
// path), whose lstat is `st`; nullopt (errno set) when it cannot be read, EAGAIN when
// it changed since `st` was taken.
std::optional<std::string> readLinkText(int folderFd, const char* name, const struct stat& st);

}  // namespace os
