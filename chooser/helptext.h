#pragma once
// The help text shown in the chooser's notes box.

#include <string>

// The most of the help file that is shown.
constexpr size_t kRendererHelpMaxBytes = 16383;

// Reads at most kRendererHelpMaxBytes of the file (a name in the current folder,
// in the system's path form) and answers the text up to its first zero byte; a
// file that cannot be opened or read gives an empty text.
std::string ReadRendererHelp(const char* fileName);
