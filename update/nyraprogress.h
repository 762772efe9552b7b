#pragma once

#include <cstdint>

// One progress or result report. Negative codes are failures.
struct NyraStatus {
  int32_t code = 0;
  uint8_t flag = 0;       // 1 for a resource inside a bundle that is not extracted automatically
  const char* text = "";  // never null
  int32_t value = 0;
};

// Where the library's reports go. The manager and the map each hold one,
// not owned; the exported interface installs the one that calls the host.
class NyraProgressMonitor {
 public:
  virtual ~NyraProgressMonitor() = default;
  // Kept for the interface's shape; the library never calls it.
  virtual void notify(int, int, int) {}
  virtual void report(const char* name, NyraStatus* status) { (void)name, (void)status; }
  // A report passed on to a party waiting on a resource's target.
  virtual void reportRequester(void* requester, NyraStatus* status) {
    (void)requester, (void)status;
  }
};
