/*
 * Runs a forked child under ptrace, stopping it at system-call entries and exits so a test can
 * hold it at a chosen file operation. The constructor forks; the child prepares, asks to be traced
 * and stops itself, and the first public call that needs tracing consumes that stop and sets the
 * options. nextCall resumes to the next syscall stop, records an open call's path and flags at
 * entry and maps the returned descriptor at exit, and forgets descriptors on close.
 * runUntilWritingTo and runToNextFileChange use that map to decide where to hold. waitForStop
 * turns any end of the child into m_reaped and a reason in m_why.
 */
#include "testsupport/tracedchild.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace testsupport {

namespace {

// How the child ends when it does not reach the traced moment.
constexpr int kPrepareFailed = 90;
// waitForStop maps each of these exit codes to a reason; kTraceRefused and kWorkEnded also set
// their flags.
constexpr int kTraceRefused = 91;
constexpr int kWorkEnded = 92;

// A call that changes the file system: which of its arguments are paths (up to two)
// and which is a descriptor of the file it changes (-1: none).
struct FileChangeCall {
  unsigned long long number;
  const char* name;
  // Argument indices (0 to 5) that hold path pointers, kNone in an unused slot; the text is read
  // from the child's memory when the call is reported.
  int paths[2];
  // Argument index of the descriptor, so 0 means the first argument; kNone for calls that take
  // paths instead.
  int fd;
  // Counts only on a descriptor the child opened for writing while traced (a write
  // to a pipe or to the terminal changes no file).
  bool onWrittenFile;
};

constexpr int kNone = -1;
// Searched by number at each call entry in runToNextFileChange; the first match decides, and calls
// not listed here are never reported.
const FileChangeCall kFileChanges[] = {
    {SYS_write, "write", {kNone, kNone}, 0, true},
    {SYS_pwrite64, "pwrite64", {kNone, kNone}, 0, true},
    {SYS_writev, "writev", {kNone, kNone}, 0, true},
    {SYS_pwritev, "pwritev", {kNone, kNone}, 0, true},
    {SYS_ftruncate, "ftruncate", {kNone, kNone}, 0, true},
    {SYS_fallocate, "fallocate", {kNone, kNone}, 0, true},
    {SYS_fsync, "fsync", {kNone, kNone}, 0, false},
    {SYS_fdatasync, "fdatasync", {kNone, kNone}, 0, false},
    {SYS_syncfs, "syncfs", {kNone, kNone}, 0, false},
    {SYS_flock, "flock", {kNone, kNone}, 0, false},
    {SYS_fchmod, "fchmod", {kNone, kNone}, 0, false},
    {SYS_fchown, "fchown", {kNone, kNone}, 0, false},
    {SYS_truncate, "truncate", {0, kNone}, kNone, false},
    {SYS_renameat, "renameat", {1, 3}, kNone, false},
    {SYS_renameat2, "renameat2", {1, 3}, kNone, false},
    {SYS_linkat, "linkat", {1, 3}, kNone, false},
    {SYS_symlinkat, "symlinkat", {0, 2}, kNone, false},
    {SYS_unlinkat, "unlinkat", {1, kNone}, kNone, false},
    {SYS_mkdirat, "mkdirat", {1, kNone}, kNone, false},
    {SYS_mknodat, "mknodat", {1, kNone}, kNone, false},
    {SYS_fchmodat, "fchmodat", {1, kNone}, kNone, false},
    {SYS_utimensat, "utimensat", {1, kNone}, kNone, false},
#ifdef SYS_rename  // the calls older architectures kept beside their *at forms
    {SYS_rename, "rename", {0, 1}, kNone, false},
    {SYS_link, "link", {0, 1}, kNone, false},
    {SYS_symlink, "symlink", {0, 1}, kNone, false},
    {SYS_unlink, "unlink", {0, kNone}, kNone, false},
    {SYS_rmdir, "rmdir", {0, kNone}, kNone, false},
    {SYS_mkdir, "mkdir", {0, kNone}, kNone, false},
    {SYS_chmod, "chmod", {0, kNone}, kNone, false},
#endif
};

// The path and flags of a call that opens a file; nullopt for every other call.
struct OpenCall {
  unsigned long long path;
  unsigned long long flags;
};
// openat takes path and flags one slot later than open because of its directory argument; creat
// has no flags argument, so the flags it implies are supplied.
std::optional<OpenCall> openCall(unsigned long long number, const unsigned long long (&args)[6]) {
  if (number == SYS_openat) return OpenCall{args[1], args[2]};
#ifdef SYS_open
  if (number == SYS_open) return OpenCall{args[0], args[1]};
  if (number == SYS_creat) return OpenCall{args[0], O_CREAT | O_WRONLY | O_TRUNC};
#endif
  return std::nullopt;
}

// Only this write family counts for runUntilWritingTo; ftruncate or fallocate on the file do not.
bool isWrite(unsigned long long number) {
  return number == SYS_write || number == SYS_pwrite64 || number == SYS_writev ||
         number == SYS_pwritev;
}

}  // namespace

TracedChild::TracedChild(const std::function<void()>& prepare, const std::function<void()>& work) {
  // On fork failure m_pid is negative and the parent returns as on success; later calls see m_pid
  // <= 0 and do nothing.
  m_pid = fork();
  if (m_pid < 0) m_why = std::string("fork failed: ") + std::strerror(errno);
  if (m_pid != 0) return;
  prepare();
  // A gtest failure inside prepare is recorded only in the child's copy of gtest, so it becomes an
  // exit code the parent can read.
  if (::testing::Test::HasFailure()) _exit(kPrepareFailed);
  if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kTraceRefused);
  // The stop guarantees work cannot start before the parent's first waitpid, in startTracing, sees
  // it.
  raise(SIGSTOP);  // the test takes over from here
  work();
  _exit(kWorkEnded);
}

TracedChild::~TracedChild() {
  if (m_pid > 0 && !m_reaped) kill();
}

std::string TracedChild::childText(unsigned long long address) const {
  std::string text;
  // Reads a NUL-terminated string one word at a time; the cap bounds a pointer with no NUL, and
  // the last word may carry the text a few bytes past 4096.
  while (text.size() < 4096) {
    // PEEKDATA returns the word itself, so -1 may be real data; only errno, cleared first, reveals
    // a failed read, which ends the text where readable memory ends.
    errno = 0;
    const long word = ptrace(PTRACE_PEEKDATA, m_pid, address + text.size(), nullptr);
    if (errno != 0) break;
    char bytes[sizeof word];
    std::memcpy(bytes, &word, sizeof word);
    for (const char c : bytes) {
      if (c == '\0') return text;
      text += c;
    }
  }
  return text;
}

bool TracedChild::waitForStop(int& status) {
  if (m_reaped || m_pid <= 0) return false;
  if (waitpid(m_pid, &status, 0) != m_pid) {
    m_why = std::string("waitpid failed: ") + std::strerror(errno);
    return false;
  }
  // Any stop counts here, whether a system call or a signal; nextCall sorts them.
  if (WIFSTOPPED(status)) return true;
  // Any result other than a stop means the child ended and is now reaped, so no later wait or kill
  // may touch this pid.
  m_reaped = true;
  if (WIFSIGNALED(status)) {
    m_why = "the child was ended by signal " + std::to_string(WTERMSIG(status));
  } else if (WEXITSTATUS(status) == kTraceRefused) {
    m_traceRefused = true;
    m_why = "the system does not let the test trace its child (ptrace)";
  } else if (WEXITSTATUS(status) == kPrepareFailed) {
    m_why = "the child's preparation failed";
  } else if (WEXITSTATUS(status) == kWorkEnded) {
    m_workEnded = true;
    m_why = "the child's work ended before the moment asked for";
  } else {
    m_why = "the child ended with " + std::to_string(WEXITSTATUS(status));
  }
  return false;
}

bool TracedChild::startTracing() {
  if (m_tracing) return true;
  int status = 0;
  if (!waitForStop(status)) return false;  // the child's own SIGSTOP
  // TRACESYSGOOD marks syscall stops as SIGTRAP|0x80 so nextCall can tell them from a real
  // SIGTRAP; EXITKILL ends the child if the tracing process dies.
  if (ptrace(PTRACE_SETOPTIONS, m_pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
    m_why = std::string("PTRACE_SETOPTIONS failed: ") + std::strerror(errno);
    return false;
  }
  m_tracing = true;
  return true;
}

bool TracedChild::nextCall(bool& entry, unsigned long long& number, unsigned long long (&args)[6],
                           long long& result) {
  if (!startTracing()) return false;
  // Once the child moves on, the write it was held after is past, so failHeldWrite must refuse.
  m_heldAfterWrite = false;
  for (;;) {
    // m_pass hands on the signal from the previous signal stop; it is 0 after the child's own
    // SIGSTOP, so that stop is swallowed.
    if (ptrace(PTRACE_SYSCALL, m_pid, nullptr, m_pass) != 0) {
      m_why = std::string("PTRACE_SYSCALL failed: ") + std::strerror(errno);
      return false;
    }
    m_pass = 0;
    int status = 0;
    if (!waitForStop(status)) return false;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // A signal stop: the signal is kept for the next resume and the loop waits again, so signals
      // still reach the child without being reported as calls.
      m_pass = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info call{};
    // Stops of any other kind match neither branch below, and the loop resumes the child.
    if (ptrace(PTRACE_GET_SYSCALL_INFO, m_pid, sizeof call, &call) <= 0) {
      m_why = std::string("PTRACE_GET_SYSCALL_INFO failed: ") + std::strerror(errno);
      return false;
    }
    if (call.op == PTRACE_SYSCALL_INFO_ENTRY) {
      entry = true;
      number = call.entry.nr;
      std::memcpy(args, call.entry.args, sizeof args);
      // What a call opens is known at its entry, its descriptor at its exit.
      m_opening.reset();
      if (const std::optional<OpenCall> open = openCall(number, args)) {
        const unsigned long long access = open->flags & O_ACCMODE;
        m_opening = OpenFile{childText(open->path), (open->flags & O_CREAT) != 0,
                             (open->flags & O_TRUNC) != 0, access == O_WRONLY || access == O_RDWR};
      }
      // The descriptor is forgotten at entry, whether or not the close then succeeds.
      if (number == SYS_close) m_files.erase(int(args[0]));
      return true;
    }
    if (call.op == PTRACE_SYSCALL_INFO_EXIT) {
      entry = false;
      result = call.exit.rval;
      // A failed open leaves no descriptor; a successful one replaces whatever the map held for
      // that number, such as a reused descriptor 5.
      if (m_opening && !call.exit.is_error) m_files[int(result)] = *m_opening;
      m_opening.reset();
      return true;
    }
  }
}

bool TracedChild::runUntilWritingTo(std::string_view namePart) {
  bool writing = false;  // a write to a created file of that name under way
  for (;;) {
    bool entry = false;
    unsigned long long number = 0;
    unsigned long long args[6] = {};
    long long result = 0;
    if (!nextCall(entry, number, args, result)) return false;
    if (entry) {
      const auto file = m_files.find(int(args[0]));
      // Decided at entry, where the descriptor is in the arguments; only files the child created
      // with O_CREAT while traced count, matched by substring of the path as passed.
      writing = isWrite(number) && file != m_files.end() && file->second.created &&
                file->second.path.find(namePart) != std::string::npos;
    } else if (writing && result >= 0) {
      // Returning at the exit stop leaves the child held with the call's result still in its
      // registers, where failHeldWrite can change it.
      m_heldAfterWrite = true;
      return true;
    }
  }
}

std::optional<std::string> TracedChild::runToNextFileChange() {
  for (;;) {
    bool entry = false;
    unsigned long long number = 0;
    unsigned long long args[6] = {};
    long long result = 0;
    if (!nextCall(entry, number, args, result)) return std::nullopt;
    // Held at the entry stop, so the reported call has not run yet.
    if (!entry) continue;
    // nextCall set m_opening at this entry; an open that may create or empty a file counts as a
    // change even if the file already existed.
    if (m_opening && (m_opening->created || m_opening->truncated))
      return std::string("open ") + m_opening->path;
    for (const FileChangeCall& change : kFileChanges) {
      if (change.number != number) continue;
      std::string text = change.name;
      if (change.fd != kNone) {
        const auto file = m_files.find(int(args[change.fd]));
        // Writes to descriptors not opened writable while traced, such as pipes or inherited ones,
        // are skipped, and the child runs on to its next call.
        if (change.onWrittenFile && (file == m_files.end() || !file->second.writable)) break;
        // A descriptor with no known path is shown by its number.
        text += " " + (file == m_files.end() ? std::to_string(args[change.fd]) : file->second.path);
      }
      for (const int path : change.paths)
        if (path != kNone) text += " " + childText(args[path]);
      return text;
    }
  }
}

bool TracedChild::failHeldWrite(int error) {
#if defined(__x86_64__)
  user_regs_struct registers{};
  if (!m_heldAfterWrite || ptrace(PTRACE_GETREGS, m_pid, nullptr, &registers) != 0) return false;
  // At the syscall exit stop rax holds the result; a negated error number there makes the child's
  // C library return -1 with errno set to it, e.g. ENOSPC.
  registers.rax = static_cast<unsigned long long>(-static_cast<long long>(error));
  return ptrace(PTRACE_SETREGS, m_pid, nullptr, &registers) == 0;
#else
  (void)error;
  m_why = "failing a call is only done on x86-64";
  return false;
#endif
}

int TracedChild::finish() {
  if (!startTracing()) return -1;
  // startTracing consumes the first stop if nothing else has, because detaching needs a stopped
  // tracee; m_pass passes on a pending signal.
  if (ptrace(PTRACE_DETACH, m_pid, nullptr, m_pass) != 0) {
    m_why = std::string("PTRACE_DETACH failed: ") + std::strerror(errno);
    return -1;
  }
  int status = 0;
  // Only an exit or a fatal signal ends the wait; the child is reaped either way.
  while (waitpid(m_pid, &status, 0) == m_pid) {
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      m_reaped = true;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      m_why = "the child was ended by signal " + std::to_string(WTERMSIG(status));
      return -1;
    }
  }
  m_why = std::string("waitpid failed: ") + std::strerror(errno);
  return -1;
}

bool TracedChild::kill() {
  if (m_pid <= 0 || m_reaped) return false;
  ::kill(m_pid, SIGKILL);
  int status = 0;
  while (waitpid(m_pid, &status, 0) == m_pid) {
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      m_reaped = true;
      // False if the child ended some other way before the signal took effect.
      return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
  }
  return false;
}

}  // namespace testsupport
