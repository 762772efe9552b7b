#pragma once
// A child process held at a chosen moment of its work: the test traces the system
// calls of the child's working thread and holds it there, whatever the machine's
// speed. Held there, the child is alive with its files as far as it got; killed
// there, it leaves what a process killed at that moment leaves. Linux only (ptrace).

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

class TracedChild {
 public:
  // Forks. The child runs `prepare` untraced, then the working thread (the one that
  // ran `prepare`) hands itself to the test's tracing and stops; once the test lets it
  // go on it runs `work`, and the child ends with _exit (work may end it with a code
  // of its own). Fork before the test starts threads of its own.
  TracedChild(const std::function<void()>& prepare, const std::function<void()>& work);
  // Kills the child if it still lives, and reaps it.
  ~TracedChild();
  TracedChild(const TracedChild&) = delete;
  TracedChild& operator=(const TracedChild&) = delete;

  // Lets the child work until it has created a file whose path contains `namePart`
  // and written to it once, and holds it right after that write. False, with why(),
  // when it could not be traced, ended first or failed its preparation.
  bool runUntilWritingTo(std::string_view namePart);
  // Lets the child work up to its next call that changes the file system, and holds
  // it before that call: a file or folder created, written, truncated, synced,
  // locked or unlocked, given a mode or group, renamed, linked or removed. The call
  // as "name argument...", paths as the child passed them and a descriptor as the
  // path it was opened by ("write /tmp/x/duel.tnt", "renameat2 package.zmp
  // duel.zmp"). nullopt, with why(), when the work ended first (workEnded()), or the
  // child could not be traced.
  std::optional<std::string> runToNextFileChange();
  // Makes the write the child is held right after (runUntilWritingTo) fail with the
  // error number, as the file system would have failed it.
  bool failHeldWrite(int error);
  // Lets the child go on, untraced, to its end: its exit code, or -1 (with why())
  // when a signal ended it or it could not be let go.
  int finish();
  // Ends the child with SIGKILL where it is held; true once it has been reaped, ended
  // by that signal.
  bool kill();
  pid_t pid() const { return m_pid; }
  // What went wrong, for the test's message; also says when tracing is refused.
  const std::string& why() const { return m_why; }
  bool traceRefused() const { return m_traceRefused; }
  bool workEnded() const { return m_workEnded; }

 private:
  bool waitForStop(int& status);
  // Takes over the child at the stop it made before its work, once.
  bool startTracing();
  // Lets the child run to its next system-call stop; `entry` tells which side.
  bool nextCall(bool& entry, unsigned long long& number, unsigned long long (&args)[6],
                long long& result);
  std::string childText(unsigned long long address) const;

  // A descriptor the child opened while traced.
  struct OpenFile {
    std::string path;
    bool created = false;
    bool truncated = false;
    bool writable = false;
  };

  pid_t m_pid = -1;
  bool m_reaped = false;
  bool m_traceRefused = false;
  bool m_tracing = false;
  bool m_workEnded = false;
  bool m_heldAfterWrite = false;
  int m_pass = 0;  // a signal to hand on to the child when it goes on
  // The open call under way, taken at its entry, for the descriptor at its exit.
  std::optional<OpenFile> m_opening;
  std::map<int, OpenFile> m_files;
  std::string m_why;
};

}  // namespace testsupport
