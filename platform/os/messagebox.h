#pragma once
// The message-box hook. Everything in the system that shows a message box or a
// fatal error calls os::messageBox / os::fatalError; what appears depends on the
// back end installed: the programs install the Qt one (platform/os/qt), tests a
// recording fake with scripted answers (testsupport/messagebox_fake.h), and
// without either the text goes to stderr and the default button's answer comes
// back.

#include <cstdint>
#include <string>
#include <string_view>

namespace os {

// Style bits, with the values callers store and compare.
enum MessageBoxStyle : uint32_t {
  kButtonsOk = 0x0,
  kButtonsOkCancel = 0x1,
  kButtonsAbortRetryIgnore = 0x2,
  kButtonsYesNoCancel = 0x3,
  kButtonsYesNo = 0x4,
  kButtonsRetryCancel = 0x5,
  kButtonsMask = 0xF,
  kIconStop = 0x10,
  kIconQuestion = 0x20,
  kIconExclamation = 0x30,
  kIconInformation = 0x40,
  kIconMask = 0xF0,
  kDefaultButton1 = 0x000,
  kDefaultButton2 = 0x100,
  kDefaultButton3 = 0x200,
  kDefaultButtonMask = 0xF00,
  kSystemModal = 0x1000,
  kTaskModal = 0x2000,
  kTopMost = 0x40000,
};

// Answers, with the values callers store and compare.
enum MessageBoxAnswer : int {
  kAnswerOk = 1,
  kAnswerCancel = 2,
  kAnswerAbort = 3,
  kAnswerRetry = 4,
  kAnswerIgnore = 5,
  kAnswerYes = 6,
  kAnswerNo = 7,
};

// Shown in place of an empty caption, as the system does for a box without one.
inline constexpr std::string_view kDefaultCaption = "Error";

struct MessageBoxRequest {
  std::string text;
  std::string caption;
  uint32_t style = kButtonsOk;
};

// The answer of the style's default button (kDefaultButton2 on an Ok box, which
// has no second button, falls back to the first).
int defaultAnswer(uint32_t style);

class MessageBoxBackend {
 public:
  virtual ~MessageBoxBackend() = default;
  // Shows the box and returns the answer; callable from any thread. A back end
  // with a GUI thread shows it there and blocks the caller until it is answered.
  virtual int show(const MessageBoxRequest& request) = 0;
  // A fatal-error box requested from a thread other than the GUI thread: returns
  // when it was answered or after `waitMs`, whichever comes first, so a GUI thread
  // that is joining the caller can never deadlock the process.
  virtual void showFatalFromWorker(const MessageBoxRequest& request, uint32_t waitMs) = 0;
  virtual bool isGuiThread() const = 0;
};

// Installs a back end (not owned; it must outlive its use). nullptr restores the
// stderr back end. Returns the one installed before.
MessageBoxBackend* setMessageBoxBackend(MessageBoxBackend* backend);

// An empty caption becomes kDefaultCaption.
int messageBox(std::string_view text, std::string_view caption, uint32_t style = kButtonsOk);

// How long a worker thread's fatal error waits for its box before the process ends.
constexpr uint32_t kFatalErrorWaitMs = 120000;

// Shows a fatal error and ends the process with exit code 1: on the GUI thread a
// box, then exit(1); on any other thread the box is requested with a bounded wait,
// then _Exit(1) (no static destructors, which may join the calling thread). The
// text also goes to stderr, so it survives when no box could appear.
[[noreturn]] void fatalError(std::string_view text, std::string_view caption);

}  // namespace os
