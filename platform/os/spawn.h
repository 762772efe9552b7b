#pragma once
// Starting other programs: an argument vector handed to posix_spawnp, never a
// shell, so no text a user or a file supplies is ever parsed as a command.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace os {

// Starts the program (looked up on PATH when it has no slash) with the arguments
// (not counting the program itself). Returns the process id, or nullopt when it
// could not be started.
std::optional<int> spawnProcess(const std::string& program,
                                const std::vector<std::string>& arguments);

// Waits for a started process to end; its exit code, or 128 + the signal number
// when a signal ended it; nullopt when there is no such child.
std::optional<int> waitProcess(int pid);

// Starts the program and waits for it: its exit code, or nullopt when it could
// not be started.
std::optional<int> runProcess(const std::string& program,
                              const std::vector<std::string>& arguments);

}  // namespace os
