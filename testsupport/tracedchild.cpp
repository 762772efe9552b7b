#include "testsupport/tracedchild.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

namespace testsupport {

namespace {

// How the child ends when it does not reach the traced moment.
constexpr int kPrepareFailed = 90;
constexpr int kTraceRefused = 91;
constexpr int kWorkEnded = 92;

// A path the child passed to a system call, read out of its memory (at most 4 KiB).
std::string childText(pid_t pid, uint64_t address) {
  std::string text;
  while (text.size() < 4096) {
    errno = 0;
    const long word = ptrace(PTRACE_PEEKDATA, pid, address + text.size(), nullptr);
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

// The path argument of a call that may create a file; nullopt for every other call.
std::optional<uint64_t> createdPath(const __ptrace_syscall_info& call) {
  const uint64_t* args = call.entry.args;
  if (call.entry.nr == SYS_openat && (args[2] & O_CREAT)) return args[1];
#ifdef SYS_open
  if (call.entry.nr == SYS_open && (args[1] & O_CREAT)) return args[0];
#endif
  return std::nullopt;
}

bool writesTo(const __ptrace_syscall_info& call, int fd) {
  return fd >= 0 && (call.entry.nr == SYS_write || call.entry.nr == SYS_pwrite64) &&
         int(call.entry.args[0]) == fd;
}

}  // namespace

TracedChild::TracedChild(const std::function<void()>& prepare, const std::function<void()>& work) {
  m_pid = fork();
  if (m_pid < 0) m_why = std::string("fork failed: ") + std::strerror(errno);
  if (m_pid != 0) return;
  prepare();
  if (::testing::Test::HasFailure()) _exit(kPrepareFailed);
  if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kTraceRefused);
  raise(SIGSTOP);  // the test takes over from here
  work();
  _exit(kWorkEnded);
}

TracedChild::~TracedChild() {
  if (m_pid > 0 && !m_reaped) kill();
}

bool TracedChild::waitForStop(int& status) {
  if (m_reaped || m_pid <= 0) return false;
  if (waitpid(m_pid, &status, 0) != m_pid) {
    m_why = std::string("waitpid failed: ") + std::strerror(errno);
    return false;
  }
  if (WIFSTOPPED(status)) return true;
  m_reaped = true;
  if (WIFSIGNALED(status)) {
    m_why = "the child was ended by signal " + std::to_string(WTERMSIG(status));
  } else if (WEXITSTATUS(status) == kTraceRefused) {
    m_traceRefused = true;
    m_why = "the system does not let the test trace its child (ptrace)";
  } else if (WEXITSTATUS(status) == kPrepareFailed) {
    m_why = "the child's preparation failed";
  } else if (WEXITSTATUS(status) == kWorkEnded) {
    m_why = "the child's work ended before the moment asked for";
  } else {
    m_why = "the child ended with " + std::to_string(WEXITSTATUS(status));
  }
  return false;
}

bool TracedChild::runUntilWritingTo(std::string_view namePart) {
  int status = 0;
  if (!waitForStop(status)) return false;  // the child's own SIGSTOP
  if (ptrace(PTRACE_SETOPTIONS, m_pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
    m_why = std::string("PTRACE_SETOPTIONS failed: ") + std::strerror(errno);
    return false;
  }
  int pass = 0;                      // a signal to hand on to the child; its own SIGSTOP is not
  std::optional<uint64_t> creating;  // the path of a create under way
  bool writing = false;              // a write to the created file under way
  int created = -1;                  // the created file's descriptor
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, m_pid, nullptr, pass) != 0) {
      m_why = std::string("PTRACE_SYSCALL failed: ") + std::strerror(errno);
      return false;
    }
    pass = 0;
    if (!waitForStop(status)) return false;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info call{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, m_pid, sizeof call, &call) <= 0) {
      m_why = std::string("PTRACE_GET_SYSCALL_INFO failed: ") + std::strerror(errno);
      return false;
    }
    if (call.op == PTRACE_SYSCALL_INFO_ENTRY) {
      creating = createdPath(call);
      writing = writesTo(call, created);
    } else if (call.op == PTRACE_SYSCALL_INFO_EXIT && !call.exit.is_error) {
      if (writing) return true;
      if (creating && childText(m_pid, *creating).find(namePart) != std::string::npos)
        created = int(call.exit.rval);
    }
  }
}

bool TracedChild::kill() {
  if (m_pid <= 0 || m_reaped) return false;
  ::kill(m_pid, SIGKILL);
  int status = 0;
  while (waitpid(m_pid, &status, 0) == m_pid) {
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      m_reaped = true;
      return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
  }
  return false;
}

}  // namespace testsupport
