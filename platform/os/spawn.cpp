/*
 * Starts other programs from an argument vector through posix_spawnp with the current environment,
 * reaps them with waitpid, and runProcess combines the two steps.
 */
#include "platform/os/spawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace os {

std::optional<int> spawnProcess(const std::string& program,
                                const std::vector<std::string>& arguments) {
  if (program.empty()) return std::nullopt;
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  // The program goes in as argv[0], the arguments follow, and posix_spawnp needs the closing null
  // pointer; every pointer refers to the caller's strings, which outlive the call.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp returns an error number instead of setting errno, so any nonzero result means the
  // program was not started.
  if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return std::nullopt;
  }
  return static_cast<int>(pid);
}

std::optional<int> waitProcess(int pid) {
  int status = 0;
  pid_t result;
  // Retries when a signal interrupts the wait.
  do {
    result = waitpid(pid, &status, 0);
  } while (result < 0 && errno == EINTR);
  if (result != pid) return std::nullopt;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // For example, a child killed by signal 9 gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return std::nullopt;
}

std::optional<int> runProcess(const std::string& program,
                              const std::vector<std::string>& arguments) {
  const std::optional<int> pid = spawnProcess(program, arguments);
  if (!pid) return std::nullopt;
  return waitProcess(*pid);
}

}  // namespace os
