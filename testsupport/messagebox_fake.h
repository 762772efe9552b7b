#pragma once
// A message-box back end for tests: records every request and answers from a
// script; with the script used up it gives the default button's answer. Install it
// with ScopedMessageBoxes so it is removed again when the test ends.

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/messagebox.h"

namespace testsupport {

class RecordingMessageBoxes : public os::MessageBoxBackend {
 public:
  void script(int answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
  }
  std::vector<os::MessageBoxRequest> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  size_t count() const {
    std::lock_guard lock(mutex_);
    return shown_.size();
  }

  int show(const os::MessageBoxRequest& request) override {
    std::lock_guard lock(mutex_);
    shown_.push_back(request);
    if (answers_.empty()) return os::defaultAnswer(request.style);
    int answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  void showFatalFromWorker(const os::MessageBoxRequest& request, uint32_t) override {
    show(request);
  }
  // The thread that made the fake plays the GUI thread.
  bool isGuiThread() const override { return std::this_thread::get_id() == guiThread_; }

 private:
  const std::thread::id guiThread_ = std::this_thread::get_id();
  mutable std::mutex mutex_;
  std::deque<int> answers_;
  std::vector<os::MessageBoxRequest> shown_;
};

class ScopedMessageBoxes : public RecordingMessageBoxes {
 public:
  ScopedMessageBoxes() : previous_(os::setMessageBoxBackend(this)) {}
  ~ScopedMessageBoxes() override { os::setMessageBoxBackend(previous_); }
  ScopedMessageBoxes(const ScopedMessageBoxes&) = delete;
  ScopedMessageBoxes& operator=(const ScopedMessageBoxes&) = delete;

 private:
  os::MessageBoxBackend* previous_;
};

}  // namespace testsupport
