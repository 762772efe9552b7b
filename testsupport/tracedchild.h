#pragma once
// A child process held at a chosen moment of its work: the test traces the system
// calls of the child's working thread and stops it right after it first writes to a
// file it created, whatever the machine's speed. Held there, the child is alive and
// its file half written; killed there, it leaves what a process killed at that
// moment leaves. Linux only (ptrace).

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace testsupport {

class TracedChild {
 public:
  // Forks. The child runs `prepare` untraced, then the working thread (the one that
  // ran `prepare`) hands itself to the test's tracing and runs `work`, and the child
  // ends with _exit. Fork before the test starts threads of its own.
  TracedChild(const std::function<void()>& prepare, const std::function<void()>& work);
  // Kills the child if it still lives, and reaps it.
  ~TracedChild();
  TracedChild(const TracedChild&) = delete;
  TracedChild& operator=(const TracedChild&) = delete;

  // Lets the child work until it has created a file whose path contains `namePart`
  // and written to it once, and holds it there. False, with why(), when it could not
  // be traced, ended first or failed its preparation.
  bool runUntilWritingTo(std::string_view namePart);
  // Ends the child with SIGKILL where it is held; true once it has been reaped, ended
  // by that signal.
  bool kill();
  pid_t pid() const { return m_pid; }
  // What went wrong, for the test's message; also says when tracing is refused.
  const std::string& why() const { return m_why; }
  bool traceRefused() const { return m_traceRefused; }

 private:
  bool waitForStop(int& status);

  pid_t m_pid = -1;
  bool m_reaped = false;
  bool m_traceRefused = false;
  std::string m_why;
};

}  // namespace testsupport
