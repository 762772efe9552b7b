/*
 * Sends message boxes and fatal errors to the installed back end, or, when none is installed, to a
 * stderr writer that answers with the style's default button. The low four style bits choose the
 * button set and bits 8 to 11 choose the default button within it. fatalError always puts the text
 * on stderr first, then either shows the box on the GUI thread and calls exit, or requests a
 * bounded wait from a worker thread and calls _Exit.
 */
#include "platform/os/messagebox.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace os {

namespace {

// Answers of each button set, in button order.
struct ButtonSet {
  int answers[3];
  int count;
};

// Any unknown button code falls back to a lone Ok, the same as kButtonsOk.
ButtonSet buttonSet(uint32_t style) {
  switch (style & kButtonsMask) {
    case kButtonsOkCancel: return {{kAnswerOk, kAnswerCancel, 0}, 2};
    case kButtonsAbortRetryIgnore: return {{kAnswerAbort, kAnswerRetry, kAnswerIgnore}, 3};
    case kButtonsYesNoCancel: return {{kAnswerYes, kAnswerNo, kAnswerCancel}, 3};
    case kButtonsYesNo: return {{kAnswerYes, kAnswerNo, 0}, 2};
    case kButtonsRetryCancel: return {{kAnswerRetry, kAnswerCancel, 0}, 2};
    default: return {{kAnswerOk, 0, 0}, 1};
  }
}

// Without a GUI, boxes go to stderr; the main thread plays the GUI thread, so a
// fatal error on a worker ends the process without running static destructors.
class StderrMessageBoxes : public MessageBoxBackend {
 public:
  int show(const MessageBoxRequest& request) override {
    std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
    std::fflush(stderr);
    return defaultAnswer(request.style);
  }
  void showFatalFromWorker(const MessageBoxRequest& request, uint32_t) override { show(request); }
  // Only the main thread has a thread id equal to the process id, so that thread counts as the GUI
  // thread.
  bool isGuiThread() const override { return syscall(SYS_gettid) == getpid(); }
};

StderrMessageBoxes stderrBackend;
std::atomic<MessageBoxBackend*> installed{nullptr};

MessageBoxBackend& backend() {
  MessageBoxBackend* b = installed.load(std::memory_order_acquire);
  return b ? *b : stderrBackend;
}

MessageBoxRequest makeRequest(std::string_view text, std::string_view caption, uint32_t style) {
  return {std::string(text), std::string(caption.empty() ? kDefaultCaption : caption), style};
}

}  // namespace

int defaultAnswer(uint32_t style) {
  ButtonSet set = buttonSet(style);
  // For kButtonsYesNo | kDefaultButton2 (0x104) the index is 1, giving kAnswerNo; with
  // kDefaultButton3 the index 2 is past the two buttons, so it becomes 0 and gives kAnswerYes.
  int index = static_cast<int>((style & kDefaultButtonMask) >> 8);
  if (index >= set.count) index = 0;
  return set.answers[index];
}

MessageBoxBackend* setMessageBoxBackend(MessageBoxBackend* b) {
  return installed.exchange(b, std::memory_order_acq_rel);
}

int messageBox(std::string_view text, std::string_view caption, uint32_t style) {
  return backend().show(makeRequest(text, caption, style));
}

void fatalError(std::string_view text, std::string_view caption) {
  MessageBoxRequest request = makeRequest(text, caption, kButtonsOk | kIconStop | kSystemModal);
  MessageBoxBackend& b = backend();
  // When stderr is itself the back end, the show below already prints, so this skip keeps the text
  // from appearing twice.
  if (&b != &stderrBackend) stderrBackend.show(request);
  if (b.isGuiThread()) {
    b.show(request);
    std::exit(1);
  }
  b.showFatalFromWorker(request, kFatalErrorWaitMs);
  std::_Exit(1);
}

}  // namespace os
