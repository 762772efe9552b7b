#pragma once

class NyraTarget;

// Where targets and the map post worker commands (8 bytes: a code and a
// target, null for map commands). The update engine's worker task is one;
// tests put their own in its place.
class NyraCommandSink {
 public:
  virtual ~NyraCommandSink() = default;
  // 0 once queued; -1 with the error number set when not.
  virtual int post(int code, NyraTarget* target) = 0;
  // Whether the calling thread has been asked to stop.
  virtual bool isStopRequested() const = 0;
};
