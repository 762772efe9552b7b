/*
 * Runs outside programs for tests and collects their standard output. commandOutput goes through
 * the shell with popen; runPython spawns the interpreter directly with its output on a pipe. Both
 * give the exit code, or -1 when the program did not exit normally or could not start.
 */
#include "testsupport/command.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

namespace testsupport {

std::string commandOutput(const std::string& command, int* exitCode) {
  std::string out;
  int status = -1;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    status = pclose(pipe);
  }
  // A program killed by a signal is not WIFEXITED and also reports -1.
  if (exitCode) *exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

int runPython(const std::vector<std::string>& arguments, std::string* output) {
  std::vector<std::string> all{"/usr/bin/python3"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of all, which outlive the spawn.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes into the pipe, and the read end is closed in the child.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  // The parent's write end is closed above, so the read loop ends when the child closes its
  // output, or at once if the spawn failed.
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  ::close(pipeFds[0]);
  // A failed spawn leaves output untouched.
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testsupport
