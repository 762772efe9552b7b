/*
 * Handles every assert and debug report. Vendrak_DbgReport and the report hook capture the
 * caller's registers and stack, and Vendrak_FormatDbgReport builds the message "file(line) :
 * text". Vendrak_ReportAssert then checks the ignore list, logs the report, shows the dialog by
 * assert method and carries out the button's action. The ignore list and the latest capture sit in
 * one mutex-guarded SharedState. The method and the flags are atomics, and nesting is counted per
 * thread. When the dialog runs on another thread, the asserting thread blocks on the request's
 * event until it is answered.
 */
#include "support/assertreport.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/os/faults.h"
#include "platform/os/messagebox.h"
#include "platform/os/paths.h"
#include "platform/os/thread.h"
#include "support/assertdialog.h"
#include "support/assertlog.h"
#include "support/callstack.h"
#include "support/crashreport.h"
#include "support/debugoutput.h"
#include "support/dialogtemplates.h"
#include "support/libraryinit.h"
#include "support/switches.h"

const char* const Vendrak_AssertRegisterNames[VendrakAssertRegisters::kCount] = {
    "RAX", "CS", "RIP", "EFLGS", "RBX", "SS", "RSP", "RBP",
    "RCX", "DS", "RSI", "FS",    "RDX", "ES", "RDI", "GS"};

namespace {

// Once 200 keys are held, further "Ignore Always" answers add nothing.
constexpr size_t kIgnoreListSize = 200;
constexpr size_t kIgnoreKeyLength = 199;
constexpr size_t kMessageSize = 4096;
// What the user message may take of the message, leaving room for the prefix.
constexpr size_t kUserMessageLength = 4077;
constexpr const char* kFormatError = "Vendrak_DbgReport: String too long or IO Error";
constexpr const char* kAssertPrefix = "Assertion failed: ";
constexpr const char* kAssertPrefixWithoutFormat = "Assertion failed!";
// The stack of the thread that shows a dialog for method 5.
constexpr size_t kDialogThreadStack = 8000;

// Read through Vendrak_GetAssertMethod, where a valid "-assertmethod" switch overrides it.
std::atomic<int> g_method{ASSERT_IN_PLACE};
std::atomic<bool> g_warningResult{false};
std::atomic<bool> g_disabled{false};
// Each thread counts its own nesting: two threads asserting at the same time are
// not nested, and one of them must not end the program for the other.
thread_local int t_nesting = -1;

// The ignore list and the latest capture, shared by every asserting thread.
struct SharedState {
  std::mutex mutex;
  std::vector<std::string> ignored;
  VendrakAssertCapture capture;
};

SharedState& shared() {
  // Allocated and never freed, so asserts raised while static objects are destroyed at exit still
  // find it.
  static SharedState* state = new SharedState;
  return *state;
}

int switchMethod() {
  // Read once; a value outside 0 to 5 becomes -1, which makes Vendrak_GetAssertMethod use the set
  // method.
  static const int method = [] {
    const int32_t value = Vendrak_GetSwitchValue("AssertMethod", 0, -1, "-assertmethod");
    return value >= ASSERT_UI_THREAD && value <= ASSERT_NEW_THREAD ? value : -1;
  }();
  return method;
}

// The message's key in the ignore list: its first characters up to " : ", so a
// message "file(line) : text" is known by its file and line.
std::string ignoreKey(std::string_view message) {
  // Example: "src/a.cpp(12) : Assertion failed: x" gives "src/a.cpp(12)". A message without " : "
  // is known by its first 199 characters.
  message = message.substr(0, kIgnoreKeyLength);
  return std::string(message.substr(0, message.find(" : ")));
}

bool isIgnored(const std::string& key) {
  SharedState& state = shared();
  std::lock_guard lock(state.mutex);
  return std::find(state.ignored.begin(), state.ignored.end(), key) != state.ignored.end();
}

void ignoreAlways(const std::string& key) {
  SharedState& state = shared();
  std::lock_guard lock(state.mutex);
  if (state.ignored.size() < kIgnoreListSize) state.ignored.push_back(key);
}

// The registers and the stack of the caller's caller: `skip` frames above the
// entry point that called this.
__attribute__((noinline)) void captureHere(VendrakAssertRegisters& registers,
                                           VendrakAssertCapture& capture, int skip) {
  os::ThreadContext c;
  // skip + 1 also passes over captureHere's own frame; noinline keeps that frame real so the count
  // holds.
  os::captureContext(c);
  // The segment registers are not captured; they print as 0.
  const uint64_t values[VendrakAssertRegisters::kCount] = {
      c.rax, 0, c.rip, c.eflags, c.rbx, 0, c.rsp, c.rbp, c.rcx, 0, c.rsi, 0, c.rdx, 0, c.rdi, 0};
  std::copy(std::begin(values), std::end(values), registers.values);
  capture.stackPointer = c.rsp;
  capture.wordCount =
      Vendrak_WalkStack(c.rbp, c.rsp, c.rip, skip + 1, capture.frames,
                        VendrakAssertCapture::kMaxFrames, &capture.frameCount, capture.stackWords,
                        VendrakAssertCapture::kMaxWords, &capture.wordCount, capture.anchors);
  SharedState& state = shared();
  std::lock_guard lock(state.mutex);
  // Kept for reports that arrive without a capture, through Vendrak_GetAssertCapture.
  state.capture = capture;
}

void runInPlace(VendrakAssertRequest& request) {
  CVendrakAssertDialog dialog;
  dialog.Init(request.message.c_str(), request.capture, request.registers);
  request.result = static_cast<int>(dialog.DoModal());
}

// Hands the request to the UI context (message 5120) and waits for the answer.
void runOnUiContext(VendrakAssertRequest& request) {
  VendrakUiContext* context = Vendrak_GetUiContext();
  // On the context's own thread the dialog runs here: a request posted to itself
  // would never be answered.
  if (context->IsContextThread()) {
    runInPlace(request);
  } else if (context->PostAssertRequest(&request)) {
    request.answered.wait();
  }
}

void runOnNewThread(VendrakAssertRequest& request) {
  if (Vendrak_IsDialogThread()) {
    // The new thread would hand the dialog back to this thread, which waits.
    runInPlace(request);
    return;
  }
  os::Thread thread;
  // A thread that cannot start leaves the result at "Ignore Once".
  if (!thread.start([&request] { Vendrak_AssertThreadProc(&request); }, kDialogThreadStack)) {
    return;
  }
  // Waits for the answer, then joins, so the request is never touched after this function returns.
  request.answered.wait();
  thread.join();
}

void runDialog(VendrakAssertRequest& request, int method) {
  // Without a UI context, a request for it falls back to a dialog thread of its own.
  if (method == ASSERT_UI_THREAD && !Vendrak_HasUiContext()) method = ASSERT_NEW_THREAD;
  switch (method) {
    case ASSERT_UI_THREAD: runOnUiContext(request); break;
    case ASSERT_IN_PLACE: runInPlace(request); break;
    case ASSERT_ALWAYS_DEBUG: request.result = VENDRAK_ASSERT_DEBUG; break;
    case ASSERT_NEW_THREAD: runOnNewThread(request); break;
    // Any other method leaves the result at "Ignore Once".
    default: break;
  }
}

// What the dialog's result does; returns the report result.
int actOnResult(int dialogResult, const std::string& key) {
  // "Debug" gives 1; "Exit" runs exit handlers with code 3; "Terminate" and "Fatal Exit" flush
  // stdio and then skip them with _exit(3). Any other result, such as "Ignore Once", gives 0.
  switch (dialogResult) {
    case VENDRAK_ASSERT_DEBUG: return 1;
    case VENDRAK_ASSERT_IGNORE_ALWAYS: ignoreAlways(key); return 0;
    case VENDRAK_ASSERT_ABORT: Vendrak_AbortProgram();
    case VENDRAK_ASSERT_EXIT: std::exit(3);
    case VENDRAK_ASSERT_TERMINATE:
    case VENDRAK_ASSERT_FATAL_EXIT: std::fflush(nullptr); _exit(3);
    case VENDRAK_ASSERT_FATAL_APP_EXIT: os::fatalError("Fatal assert error - abort requested", "");
    default: return 0;
  }
}

// "Nested assert! ...": an assert on a thread whose own assert dialog is up.
[[nodiscard]] int reportNested(const char* file, int line) {
  char text[512];
  std::snprintf(text, sizeof(text),
                "Nested assert! File %s, Line %d\nThis is usually caused by program code being "
                "executed while the\nassert dialog comes up - use "
                "Vendrak_SetAssertMethod(ASSERT_THREADED)\nto avoid this problem.",
                file != nullptr ? file : "", line);
  Vendrak_DebugOutput(text);
  // Undoes the increment made by Vendrak_DbgReport, so the outer assert's count is left as it was.
  --t_nesting;
  if (Vendrak_IsDebuggerPresent()) return -1;
  Vendrak_FatalError(text);
}

bool reportsAnything() {
  return !g_disabled.load() && Vendrak_GetAssertMethod() != ASSERT_IGNORE;
}

}  // namespace

void Vendrak_SetAssertMethod(int method) {
  g_method = method;
}

int Vendrak_GetAssertMethod() {
  const int fromSwitch = switchMethod();
  return fromSwitch >= 0 ? fromSwitch : g_method.load();
}

void Vendrak_SetWarningResult() {
  g_warningResult = true;
}

bool Vendrak_AreAssertsDisabled() {
  return g_disabled.load();
}

void Vendrak_DisableAllAsserts() {
  g_disabled = true;
}

int Vendrak_AssertReportHook(int reportType, const char* message, int* result) {
  if (reportType == VENDRAK_REPORT_WARNING) return g_warningResult.load() ? 1 : 0;
  Vendrak_CountAssert();
  // With asserts disabled or the method "ignore", the report counts as handled and the program
  // goes on.
  if (!reportsAnything()) {
    *result = 0;
    return 1;
  }
  VendrakAssertRegisters registers;
  auto capture = std::make_unique<VendrakAssertCapture>();
  // skip 1 starts the recorded stack at the hook's caller.
  captureHere(registers, *capture, 1);
  return Vendrak_ReportAssert(message, result, registers, capture.get());
}

int Vendrak_DbgReport(int reportType, const char* file, int line, const char* module,
                      const char* format, ...) {
  if (reportType == VENDRAK_REPORT_WARNING) return g_warningResult.load() ? 1 : 0;
  if (reportType == VENDRAK_REPORT_ERROR || reportType == VENDRAK_REPORT_ASSERT) {
    Vendrak_CountAssert();
  }
  if (!reportsAnything()) return 0;
  // Checked after reportsAnything, so an unknown type returns 0 while asserts are disabled.
  if (reportType < VENDRAK_REPORT_WARNING || reportType > VENDRAK_REPORT_ASSERT) return -1;
  // Only asserts take part in nesting; errors never touch the count.
  if (reportType == VENDRAK_REPORT_ASSERT && ++t_nesting > 0) return reportNested(file, line);

  VendrakAssertRegisters registers;
  auto capture = std::make_unique<VendrakAssertCapture>();
  captureHere(registers, *capture, 1);
  va_list arguments;
  va_start(arguments, format);
  const int result = Vendrak_FormatDbgReport(registers, *capture, reportType, file, line, module,
                                             format, arguments);
  va_end(arguments);
  if (reportType == VENDRAK_REPORT_ASSERT) --t_nesting;
  return result;
}

int Vendrak_FormatDbgReport(const VendrakAssertRegisters& registers,
                            const VendrakAssertCapture& capture, int reportType, const char* file,
                            int line, const char*, const char* format, va_list arguments) {
  char user[kMessageSize] = "";
  if (format != nullptr) {
    // The limit lets at most 4077 characters through; a longer expansion, say 5000 characters,
    // turns the user message into kFormatError.
    const int length = std::vsnprintf(user, kUserMessageLength + 1, format, arguments);
    if (length < 0 || static_cast<size_t>(length) > kUserMessageLength) {
      std::snprintf(user, sizeof(user), "%s", kFormatError);
    }
  }
  std::string text;
  if (reportType == VENDRAK_REPORT_ASSERT) {
    // Errors get no prefix and no line end; asserts without a format get "Assertion failed!".
    text = format != nullptr ? kAssertPrefix : kAssertPrefixWithoutFormat;
  }
  text += user;
  if (reportType == VENDRAK_REPORT_ASSERT) text += "\n";

  std::string message = text;
  if (file != nullptr) {
    char located[kMessageSize];
    // Example: "a.cpp", 12 and "Assertion failed: x\n" give "a.cpp(12) : Assertion failed: x\n";
    // anything of 4096 characters or more becomes kFormatError whole.
    const int length =
        std::snprintf(located, sizeof(located), "%s(%d) : %s", file, line, text.c_str());
    message = length >= 0 && static_cast<size_t>(length) < sizeof(located) ? located : kFormatError;
  }
  int result = 0;
  // Vendrak_ReportAssert returns 1 on each path shown, so the value returned is the action's: 1 to
  // break, 0 to go on.
  if (Vendrak_ReportAssert(message.c_str(), &result, registers, &capture) == 0) return 0;
  return result;
}

int Vendrak_ReportAssert(const char* message, int* result, const VendrakAssertRegisters& registers,
                         const VendrakAssertCapture* capture) {
  if (message == nullptr) message = "";
  const std::string key = ignoreKey(message);
  // Checked before logging, so an ignored assert is neither logged nor shown.
  if (isIgnored(key)) {
    *result = 0;
    return 1;
  }
  // The request carries 4096 stack words, 32 KiB, kept on the heap rather than on the asserting
  // thread's stack.
  auto request = std::make_unique<VendrakAssertRequest>();
  request->message = message;
  request->registers = registers;
  if (capture != nullptr) {
    request->capture = *capture;
  } else {
    Vendrak_GetAssertCapture(&request->capture);
  }
  // Logged under every method that reaches here, "log only" included.
  vendrak::logAssert(message, registers, request->capture);
  const int method = Vendrak_GetAssertMethod();
  if (method == ASSERT_LOG_ONLY) {
    *result = 0;
    return 1;
  }
  runDialog(*request, method);
  // Resets the symbol engine's flags, so the next report's Vendrak_LoadImagehlp checks again.
  Vendrak_ReleaseImagehlp();
  *result = actOnResult(request->result, key);
  return 1;
}

void Vendrak_GetAssertCapture(VendrakAssertCapture* copy) {
  SharedState& state = shared();
  std::lock_guard lock(state.mutex);
  *copy = state.capture;
}

const char* Vendrak_GetAssertLogPath() {
  // Built once; the returned pointer stays valid until the program ends.
  static const std::string path = os::programFolder() + vendrak::kAssertLogName;
  return path.c_str();
}

void Vendrak_AssertThreadProc(VendrakAssertRequest* request) {
  runInPlace(*request);
  // Set only after the result is stored, so the waiting thread reads the final answer.
  request->answered.set();
}
