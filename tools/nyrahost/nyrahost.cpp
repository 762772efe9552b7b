// A small host for libqxnyra.so: loads the library with dlopen, binds its
// sixteen exports by name, drives updates from command-line options and
// prints every progress callback as one line. The integration tests use it
// the way an outside host program would.
//
// "--then" starts the options of a further update in the same process; the
// library keeps what earlier ones set.
//
// "--reenter" tries the library's lock order the way a busy host would:
// every callback calls the exports (all but Cancel), and a thread of the host
// calls them too while the update runs.

#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "update/qxnyra.h"

namespace {

struct Exports {
  int (*Cancel)();
  int (*Destroy)();
  int (*GetDLLVersion)();
  int (*GetNyraVersion)(char*, int*);
  int (*GetPackageAttention)(char*, int*);
  int (*Initialize)();
  int (*ResetLocalVerifies)();
  int (*SetLocalRootPath)(const char*);
  int (*SetPackageName)(const char*);
  int (*SetPackageVersion)(const char*);
  int (*SetProgressMonitorCallback)(NyraProgressCallback, int);
  int (*SetRestartCommandLine)(const char*);
  int (*SetServerPriority)(const char*);
  int (*SetSourceURI)(const char*);
  int (*UpdatePackage)(int);
  int (*UpdatePackageSync)(int);
};

// The options of one update.
struct Options {
  const char* package = nullptr;
  const char* version = nullptr;
  const char* root = nullptr;
  const char* source = nullptr;
  const char* restart = nullptr;
  std::vector<const char*> servers;
  bool checkOnly = false;
  bool synchronous = true;
  bool resetVerifies = false;
  bool startTwice = false;  // a second start while the first run is held
  bool reenter = false;     // the exports called from callbacks and a second thread
  int cancelAfter = -1;     // answer false to this callback (counting from 1)
  int cancelAtCode = 0;     // answer false to the first report of this code
  int pauseAtCode = 0;      // hold the first report of this code (see holdReport)
  int waitSeconds = 600;
};

void usage() {
  std::fprintf(stderr,
               "usage: nyrahost [--library file] [--package name] [--version v] [--root folder]\n"
               "                [--source uri] [--server name]... [--restart commandline]\n"
               "                [--check] [--async] [--reset-verifies] [--cancel-after n]\n"
               "                [--cancel-at-code c] [--pause-at-code c]\n"
               "                [--start-twice] [--reenter]\n"
               "                [--wait seconds]\n"
               "                [--then <options of a further update>]\n");
}

bool parseOptions(int argc, char** argv, std::string& library, std::vector<Options>& runs) {
  runs.emplace_back();
  for (int i = 1; i < argc; ++i) {
    Options& options = runs.back();
    const std::string option = argv[i];
    const bool hasValue = i + 1 < argc;
    if (option == "--then") {
      runs.emplace_back();
    } else if (option == "--check") {
      options.checkOnly = true;
    } else if (option == "--async") {
      options.synchronous = false;
    } else if (option == "--reset-verifies") {
      options.resetVerifies = true;
    } else if (option == "--reenter") {
      options.reenter = true;
    } else if (option == "--start-twice") {
      options.startTwice = true;
      options.synchronous = false;
    } else if (!hasValue) {
      return false;
    } else if (option == "--library") {
      library = argv[++i];
    } else if (option == "--package") {
      options.package = argv[++i];
    } else if (option == "--version") {
      options.version = argv[++i];
    } else if (option == "--root") {
      options.root = argv[++i];
    } else if (option == "--source") {
      options.source = argv[++i];
    } else if (option == "--restart") {
      options.restart = argv[++i];
    } else if (option == "--server") {
      options.servers.push_back(argv[++i]);
    } else if (option == "--cancel-after") {
      options.cancelAfter = std::atoi(argv[++i]);
    } else if (option == "--cancel-at-code") {
      options.cancelAtCode = std::atoi(argv[++i]);
    } else if (option == "--pause-at-code") {
      options.pauseAtCode = std::atoi(argv[++i]);
    } else if (option == "--wait") {
      options.waitSeconds = std::atoi(argv[++i]);
    } else {
      return false;
    }
  }
  return true;
}

template <typename Function>
bool bind(void* library, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(dlsym(library, name));
  if (!slot) std::printf("missing export %s\n", name);
  return slot != nullptr;
}

bool bindAll(void* library, Exports& x) {
  bool ok = true;
  ok &= bind(library, "QXNyra_Cancel", x.Cancel);
  ok &= bind(library, "QXNyra_Destroy", x.Destroy);
  ok &= bind(library, "QXNyra_GetDLLVersion", x.GetDLLVersion);
  ok &= bind(library, "QXNyra_GetNyraVersion", x.GetNyraVersion);
  ok &= bind(library, "QXNyra_GetPackageAttention", x.GetPackageAttention);
  ok &= bind(library, "QXNyra_Initialize", x.Initialize);
  ok &= bind(library, "QXNyra_ResetLocalVerifies", x.ResetLocalVerifies);
  ok &= bind(library, "QXNyra_SetLocalRootPath", x.SetLocalRootPath);
  ok &= bind(library, "QXNyra_SetPackageName", x.SetPackageName);
  ok &= bind(library, "QXNyra_SetPackageVersion", x.SetPackageVersion);
  ok &= bind(library, "QXNyra_SetProgressMonitorCallback", x.SetProgressMonitorCallback);
  ok &= bind(library, "QXNyra_SetRestartCommandLine", x.SetRestartCommandLine);
  ok &= bind(library, "QXNyra_SetServerPriority", x.SetServerPriority);
  ok &= bind(library, "QXNyra_SetSourceURI", x.SetSourceURI);
  ok &= bind(library, "QXNyra_UpdatePackage", x.UpdatePackage);
  ok &= bind(library, "QXNyra_UpdatePackageSync", x.UpdatePackageSync);
  return ok;
}

// Reports arrive on the library's threads; the run's end is waited for here,
// and a report may be held until the host has started a second time.
struct RunEnd {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  bool holdReports = false;
};

RunEnd g_runEnd;
const Exports* g_exports = nullptr;
std::atomic<bool> g_reenter{false};
thread_local bool t_reentering = false;
std::atomic<int> g_callbacks{0};
std::atomic<int> g_cancelAfter{-1};
std::atomic<int> g_cancelAtCode{0};
std::atomic<int> g_pauseAtCode{0};
std::mutex g_printLock;

unsigned char onProgress(int user, const char* name, int* code, int* value, char* flag,
                         const char* text);

// Holds a report until a line arrives on the standard input, a minute at
// most (all of it when the input is closed): a test may stop the process
// there, or change files and let the run go on.
void holdReport() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (left <= 0 || poll(&input, 1, int(left)) < 0) return;
    char c = 0;
    const ssize_t got = input.revents ? read(STDIN_FILENO, &c, 1) : 0;
    if (got == 1 && c == '\n') return;
    if (input.revents && got <= 0) {
      std::this_thread::sleep_until(end);
      return;
    }
  }
}

// The exports that may be called while a run goes on, with the values the
// host set already; a callback adds those that must refuse it there.
void callExports(const Exports& x, bool inCallback) {
  char buffer[256];
  int length = sizeof buffer;
  x.GetDLLVersion();
  x.GetNyraVersion(buffer, &length);
  length = sizeof buffer;
  x.GetPackageAttention(buffer, &length);
  x.ResetLocalVerifies();
  x.SetServerPriority("mirror");
  x.SetProgressMonitorCallback(onProgress, 42);
  if (!inCallback) return;
  x.Initialize();
  x.Destroy();
  x.UpdatePackage(0);
  x.UpdatePackageSync(1);
}

// The reports that end a run: success (10), a check-only run's "update
// needed" (18 bootstrap, 26 package), a failed postverify (-17) and any other
// failure of the run (-9).
bool endsRun(int code) {
  return code == 10 || code == 18 || code == 26 || code == -17 || code == -9;
}

unsigned char onProgress(int user, const char* name, int* code, int* value, char* flag,
                         const char* text) {
  if (g_reenter && !t_reentering) {
    t_reentering = true;
    callExports(*g_exports, true);
    t_reentering = false;
  }
  {
    // Holds the run (at most 10 s) until the host's second start is done.
    std::unique_lock guard(g_runEnd.lock);
    g_runEnd.changed.wait_for(guard, std::chrono::seconds(10),
                              [] { return !g_runEnd.holdReports; });
  }
  const int count = ++g_callbacks;
  {
    std::lock_guard guard(g_printLock);
    std::printf("callback user=%d name=\"%s\" code=%d value=%d flag=%d text=\"%s\"\n", user, name,
                *code, *value, int(*flag), text);
    std::fflush(stdout);
  }
  if (endsRun(*code)) {
    std::lock_guard guard(g_runEnd.lock);
    g_runEnd.done = true;
    g_runEnd.changed.notify_all();
  }
  // A report held here holds the run where it is.
  int pauseCode = g_pauseAtCode.load();
  if (pauseCode != 0 && *code == pauseCode && g_pauseAtCode.compare_exchange_strong(pauseCode, 0)) {
    std::printf("paused at code %d\n", pauseCode);
    std::fflush(stdout);
    holdReport();
  }
  int atCode = g_cancelAtCode.load();
  const bool cancelHere =
      atCode != 0 && *code == atCode && g_cancelAtCode.compare_exchange_strong(atCode, 0);
  return count == g_cancelAfter || cancelHere ? 0 : 1;
}

// Prints one export call with its result and errno, and returns the result.
int show(const char* call, int result) {
  const int error = errno;
  std::printf("%s -> %d errno=%d\n", call, result, error);
  return result;
}

bool waitForEnd(int seconds) {
  std::unique_lock guard(g_runEnd.lock);
  return g_runEnd.changed.wait_for(guard, std::chrono::seconds(seconds),
                                   [] { return g_runEnd.done; });
}

void holdReports(bool hold) {
  std::lock_guard guard(g_runEnd.lock);
  g_runEnd.holdReports = hold;
  g_runEnd.changed.notify_all();
}

// One update with its settings; the update's result.
int runUpdate(const Exports& x, const Options& options) {
  g_cancelAfter = options.cancelAfter;
  g_cancelAtCode = options.cancelAtCode;
  g_pauseAtCode = options.pauseAtCode;
  g_callbacks = 0;
  {
    std::lock_guard guard(g_runEnd.lock);
    g_runEnd.done = false;
  }
  if (options.package) show("QXNyra_SetPackageName", x.SetPackageName(options.package));
  if (options.version) show("QXNyra_SetPackageVersion", x.SetPackageVersion(options.version));
  if (options.root) show("QXNyra_SetLocalRootPath", x.SetLocalRootPath(options.root));
  if (options.source) show("QXNyra_SetSourceURI", x.SetSourceURI(options.source));
  for (const char* server : options.servers)
    show("QXNyra_SetServerPriority", x.SetServerPriority(server));
  if (options.restart)
    show("QXNyra_SetRestartCommandLine", x.SetRestartCommandLine(options.restart));
  if (options.resetVerifies) show("QXNyra_ResetLocalVerifies", x.ResetLocalVerifies());
  g_reenter = options.reenter;
  std::atomic<bool> running{true};
  std::thread busyHost;
  if (options.reenter)
    busyHost = std::thread([&] {
      while (running) callExports(x, false);
    });
  int result;
  if (options.synchronous) {
    result = show("QXNyra_UpdatePackageSync", x.UpdatePackageSync(options.checkOnly));
  } else {
    if (options.startTwice) holdReports(true);
    result = show("QXNyra_UpdatePackage", x.UpdatePackage(options.checkOnly));
    if (options.startTwice) {
      show("QXNyra_UpdatePackage", x.UpdatePackage(options.checkOnly));
      holdReports(false);
    }
    if (result == 2 && !waitForEnd(options.waitSeconds))
      std::printf("no final report within %d seconds\n", options.waitSeconds);
  }
  running = false;
  if (busyHost.joinable()) busyHost.join();
  g_reenter = false;
  char buffer[256];
  int length = sizeof buffer;
  if (show("QXNyra_GetPackageAttention", x.GetPackageAttention(buffer, &length)) == 1)
    std::printf("attention \"%s\"\n", buffer);
  return result;
}

int runAll(const Exports& x, const std::vector<Options>& runs) {
  show("QXNyra_GetDLLVersion", x.GetDLLVersion());
  if (show("QXNyra_Initialize", x.Initialize()) != 1) return 1;
  char buffer[256];
  int length = sizeof buffer;
  if (show("QXNyra_GetNyraVersion", x.GetNyraVersion(buffer, &length)) == 1)
    std::printf("version \"%s\"\n", buffer);
  show("QXNyra_SetProgressMonitorCallback", x.SetProgressMonitorCallback(onProgress, 42));
  int result = 0;
  for (const Options& options : runs) result = runUpdate(x, options);
  show("QXNyra_Destroy", x.Destroy());
  return result == 1 || result == 2 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string libraryFile = "libqxnyra.so";
  std::vector<Options> runs;
  if (!parseOptions(argc, argv, libraryFile, runs)) {
    usage();
    return 2;
  }
  void* library = dlopen(libraryFile.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::printf("cannot load %s: %s\n", libraryFile.c_str(), dlerror());
    return 2;
  }
  Exports exports{};
  if (!bindAll(library, exports)) return 2;
  g_exports = &exports;
  const int status = runAll(exports, runs);
  dlclose(library);
  return status;
}
