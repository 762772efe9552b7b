#include "update/model/nyraworkertask.h"

#include <ace/Message_Block.h>
#include <ace/Time_Value.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "update/model/nyrarun.h"
#include "update/model/nyratarget.h"
#include "update/nyraerrors.h"

namespace {

// The task whose thread is running; null on any other thread.
thread_local const NyraWorkerTask* t_currentTask = nullptr;

// Commands are a few bytes each and bounded by the map's entries; the queue's
// limit must never make a post wait, since the threads that would empty the
// queue may be the very ones posting.
constexpr size_t kQueueLimit = size_t(1) << 30;

}  // namespace

NyraWorkerTask::NyraWorkerTask(NyraRun* run) : m_run(run) {
  msg_queue()->high_water_mark(kQueueLimit);
  msg_queue()->low_water_mark(kQueueLimit);
}

NyraWorkerTask::~NyraWorkerTask() {
  stop();
  waitThreads();
  drain();
}

bool NyraWorkerTask::start(int count) {
  if (hasThreads()) return true;
  // Threads of an earlier run are joined; commands and hang-ups they left
  // behind must not reach the new ones.
  waitThreads();
  drain();
  m_stopping = false;
  const int threads = std::clamp(count, 1, kMaxThreads);
  size_t stackSizes[kMaxThreads];
  std::fill(stackSizes, stackSizes + kMaxThreads, kStackSize);
  if (activate(THR_NEW_LWP | THR_JOINABLE | THR_INHERIT_SCHED, threads, 0,
               ACE_DEFAULT_THREAD_PRIORITY, -1, nullptr, nullptr, nullptr, stackSizes) == -1) {
    setNyraErrorFromSystem();
    return false;
  }
  return hasThreads();
}

int NyraWorkerTask::post(int code, NyraTarget* target) {
  const Command command{code, target};
  ACE_Message_Block* block = new (std::nothrow) ACE_Message_Block(sizeof command);
  if (!block || !block->base()) {
    delete block;
    setNyraErrorNumber(NyraError::kNoMemory);
    return -1;
  }
  block->copy(reinterpret_cast<const char*>(&command), sizeof command);
  if (putq(block) == -1) {
    block->release();
    setNyraErrorNumber(NyraError::kNoMemory);
    return -1;
  }
  return 0;
}

bool NyraWorkerTask::isStopRequested() const {
  return m_stopping.load();
}

void NyraWorkerTask::stop() {
  drain();
  const size_t threads = thr_count();
  if (threads == 0) return;
  m_stopping = true;
  for (size_t i = 0; i < threads; ++i) {
    // An empty message hangs one thread up; one that cannot be made leaves
    // that thread to end at its next look at the stop request.
    ACE_Message_Block* hangUp = new (std::nothrow) ACE_Message_Block(size_t(0));
    if (hangUp && putq(hangUp) == -1) hangUp->release();
  }
}

bool NyraWorkerTask::waitThreads() {
  if (isWorkerThread()) return false;
  wait();
  return true;
}

void NyraWorkerTask::drain() {
  ACE_Time_Value immediately = ACE_Time_Value::zero;
  ACE_Message_Block* block = nullptr;
  while (getq(block, &immediately) != -1) {
    if (block->length() == sizeof(Command)) {
      Command command;
      std::memcpy(&command, block->rd_ptr(), sizeof command);
      forget(command);
    }
    block->release();
    immediately = ACE_Time_Value::zero;
  }
}

bool NyraWorkerTask::isWorkerThread() const {
  return t_currentTask == this;
}

int NyraWorkerTask::svc() {
  t_currentTask = this;
  for (;;) {
    ACE_Message_Block* block = nullptr;
    if (getq(block) == -1) break;
    if (block->length() != sizeof(Command)) {
      block->release();  // a hang-up
      break;
    }
    Command command;
    std::memcpy(&command, block->rd_ptr(), sizeof command);
    block->release();
    if (isStopRequested()) {
      forget(command);
      break;
    }
    execute(command);
    if (isStopRequested()) break;
  }
  t_currentTask = nullptr;
  return 0;
}

void NyraWorkerTask::execute(const Command& command) {
  // No fault of a command (or of a host's callback under it) may end the
  // thread with an exception.
  try {
    if (command.target)
      command.target->handleCommand(command.code);
    else
      m_run->command(command.code);
  } catch (...) {}
}

void NyraWorkerTask::forget(const Command& command) {
  if (command.target && (command.code == NyraTarget::kVerifyInTarget ||
                         command.code == NyraTarget::kVerifyInTransfer))
    command.target->clearPendingRequests();
}
