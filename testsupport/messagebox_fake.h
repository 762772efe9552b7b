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
    std::lock_guard lock(m_mutex);
    m_answers.push_back(answer);
  }
  std::vector<os::MessageBoxRequest> shown() const {
    std::lock_guard lock(m_mutex);
    return m_shown;
  }
  size_t count() const {
    std::lock_guard lock(m_mutex);
    return m_shown.size();
  }

  int show(const os::MessageBoxRequest& request) override {
    std::lock_guard lock(m_mutex);
    m_shown.push_back(request);
    if (m_answers.empty()) return os::defaultAnswer(request.style);
    int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
  }
  void showFatalFromWorker(const os::MessageBoxRequest& request, uint32_t) override {
    show(request);
  }
  // The thread that made the fake plays the GUI thread.
  bool isGuiThread() const override { return std::this_thread::get_id() == m_guiThread; }

 private:
  const std::thread::id m_guiThread = std::this_thread::get_id();
  mutable std::mutex m_mutex;
  std::deque<int> m_answers;
  std::vector<os::MessageBoxRequest> m_shown;
};

class ScopedMessageBoxes : public RecordingMessageBoxes {
 public:
  ScopedMessageBoxes() : m_previous(os::setMessageBoxBackend(this)) {}
  ~ScopedMessageBoxes() override { os::setMessageBoxBackend(m_previous); }
  ScopedMessageBoxes(const ScopedMessageBoxes&) = delete;
  ScopedMessageBoxes& operator=(const ScopedMessageBoxes&) = delete;

 private:
  os::MessageBoxBackend* m_previous;
};

}  // namespace testsupport
