#pragma once
// Asserts: the debug-report entry point and the report hook, the ignore list,
// the log "assertmessages.txt" beside the program, and the hand-off of the
// assert dialog to the thread that shows it (the assert method).
//
// A program's assert macro calls Vendrak_DbgReport(VENDRAK_REPORT_ASSERT,
// __FILE__, __LINE__, nullptr, "%s", "the expression") and breaks into the
// debugger when it returns 1.

#include <cstdarg>
#include <cstdint>
#include <string>

#include "platform/os/sync.h"

// Assert methods: where the dialog runs.
inline constexpr int ASSERT_UI_THREAD = 0;     // the library's UI context (else a new thread)
inline constexpr int ASSERT_IN_PLACE = 1;      // the asserting thread (the initial method)
inline constexpr int ASSERT_ALWAYS_DEBUG = 2;  // no dialog: the result is "&Debug"
inline constexpr int ASSERT_IGNORE = 3;        // nothing is logged, the program goes on
inline constexpr int ASSERT_LOG_ONLY = 4;      // logged, then the program goes on
inline constexpr int ASSERT_NEW_THREAD = 5;    // a thread of its own
// The threaded method the nested-assert message recommends.
inline constexpr int ASSERT_THREADED = ASSERT_UI_THREAD;

// Report types.
inline constexpr int VENDRAK_REPORT_WARNING = 0;
inline constexpr int VENDRAK_REPORT_ERROR = 1;
inline constexpr int VENDRAK_REPORT_ASSERT = 2;

// Dialog results (the ids of the dialog's buttons).
inline constexpr int VENDRAK_ASSERT_IGNORE_ONCE = 1;
inline constexpr int VENDRAK_ASSERT_ABORT = 3;
inline constexpr int VENDRAK_ASSERT_DEBUG = 1005;
inline constexpr int VENDRAK_ASSERT_IGNORE_ALWAYS = 1006;
inline constexpr int VENDRAK_ASSERT_DISABLE_ALL = 1011;
inline constexpr int VENDRAK_ASSERT_EXIT = 1020;
inline constexpr int VENDRAK_ASSERT_TERMINATE = 1021;
inline constexpr int VENDRAK_ASSERT_FATAL_EXIT = 1022;
inline constexpr int VENDRAK_ASSERT_FATAL_APP_EXIT = 1023;
inline constexpr int VENDRAK_ASSERT_JUST_CLOSE = 1025;

// The registers at the report entry point, in the order they are printed.
struct VendrakAssertRegisters {
  static constexpr int kCount = 16;
  uint64_t values[kCount] = {};
};
extern const char* const Vendrak_AssertRegisterNames[VendrakAssertRegisters::kCount];

// The call stack and a copy of the stack at the report entry point.
struct VendrakAssertCapture {
  static constexpr int kMaxFrames = 14;
  static constexpr int kMaxWords = 4096;
  uint64_t frames[kMaxFrames] = {};
  uint64_t anchors[kMaxFrames] = {};
  int frameCount = 0;
  uint64_t stackWords[kMaxWords] = {};
  int wordCount = 0;
  uint64_t stackPointer = 0;
};

// An assert handed to the thread that shows its dialog. The asserting thread
// waits on `answered` until the result is in.
struct VendrakAssertRequest {
  os::Event answered{os::Event::Reset::Auto};
  std::string message;
  int result = VENDRAK_ASSERT_IGNORE_ONCE;
  VendrakAssertCapture capture;
  VendrakAssertRegisters registers;
};

// The method set here is used unless "-assertmethod=n" (0 to 5) gives one.
void Vendrak_SetAssertMethod(int method);
int Vendrak_GetAssertMethod();
// From now on warnings report 1 (break into the debugger).
void Vendrak_SetWarningResult();

// The report hook, for a runtime's debug reporting: handles the report (returns
// 1) and sets the result (1: break into the debugger, 0: go on).
int Vendrak_AssertReportHook(int reportType, const char* message, int* result);

// The report entry point: 1 to break into the debugger, 0 to go on, -1 for an
// unknown type or a nested assert under a debugger. A nested assert without a
// debugger ends the program.
int Vendrak_DbgReport(int reportType, const char* file, int line, const char* module,
                      const char* format, ...) __attribute__((format(printf, 5, 6)));

// Formats the message ("%s(%d) : %s" with a file) and reports it.
int Vendrak_FormatDbgReport(const VendrakAssertRegisters& registers,
                            const VendrakAssertCapture& capture, int reportType, const char* file,
                            int line, const char* module, const char* format, va_list arguments);

// The assert core: ignore list, log, dialog by method, the result's action.
// Without a capture the process-wide one is used. Returns 1 (handled).
int Vendrak_ReportAssert(const char* message, int* result, const VendrakAssertRegisters& registers,
                         const VendrakAssertCapture* capture = nullptr);

// A copy of the capture of the latest report (empty before the first).
void Vendrak_GetAssertCapture(VendrakAssertCapture* copy);
// "assertmessages.txt" beside the program.
const char* Vendrak_GetAssertLogPath();

// Runs the request's dialog on the calling thread, stores the result and
// releases the waiting thread. The UI context runs it for message 5120.
void Vendrak_AssertThreadProc(VendrakAssertRequest* request);

// Whether all asserts were disabled (the dialog's "Disable A&ll").
bool Vendrak_AreAssertsDisabled();
void Vendrak_DisableAllAsserts();
