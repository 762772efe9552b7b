#include "update/ftpclient/ftpreactorturn.h"

#include <ace/Reactor.h>
#include <ace/Thread.h>

#include <map>
#include <mutex>

namespace {

struct Turns {
  ACE_thread_t ownerBefore{};
  int loops = 0;
};

// Every hand-over of every reactor the controls run, so that taking a reactor
// and giving it back are one step each for all of them.
std::mutex& turnLock() {
  static std::mutex lock;
  return lock;
}
std::map<ACE_Reactor*, Turns>& turnsByReactor() {
  static std::map<ACE_Reactor*, Turns> turns;
  return turns;
}

}  // namespace

FtpReactorTurn::FtpReactorTurn(ACE_Reactor* reactor) : m_reactor(reactor) {
  std::lock_guard guard(turnLock());
  Turns& turns = turnsByReactor()[reactor];
  ACE_thread_t before{};
  reactor->owner(ACE_Thread::self(), &before);
  if (turns.loops++ == 0) turns.ownerBefore = before;
}

FtpReactorTurn::~FtpReactorTurn() {
  std::lock_guard guard(turnLock());
  auto it = turnsByReactor().find(m_reactor);
  if (--it->second.loops > 0) return;
  m_reactor->owner(it->second.ownerBefore);
  turnsByReactor().erase(it);
}
