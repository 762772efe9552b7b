#pragma once

class ACE_Reactor;

// The calling thread as the owner of a reactor for as long as the object
// lives: a reactor serves events only to its owner thread. Controls of
// several sessions may share a reactor one after the other, and the thread of
// a stopped control may still be leaving when the next control's loop has
// taken the reactor over; leaving, it must not take the reactor back from that
// loop. So only the last loop to leave gives the reactor back, to the owner it
// had before the first loop came.
class FtpReactorTurn {
 public:
  explicit FtpReactorTurn(ACE_Reactor* reactor);
  ~FtpReactorTurn();
  FtpReactorTurn(const FtpReactorTurn&) = delete;
  FtpReactorTurn& operator=(const FtpReactorTurn&) = delete;

 private:
  ACE_Reactor* m_reactor;
};
