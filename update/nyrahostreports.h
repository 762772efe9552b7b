#pragma once

#include <string>
#include <vector>

#include "update/nyraprogress.h"

// Reports for the host made while a library lock is held. The host's
// function may call the exports, which take the library's locks, and another
// host thread may hold one of those while it waits for a lock this thread
// holds: so the reports are kept until the locks are released, then
// delivered in the order they were made.
class NyraHostReports {
 public:
  void add(const char* name, const NyraStatus& status);
  // Hands every report to monitor (none when it is null) and forgets them.
  void deliver(NyraProgressMonitor* monitor);

 private:
  struct Report {
    std::string name;
    int32_t code;
    uint8_t flag;
    std::string text;
    int32_t value;
  };
  std::vector<Report> m_reports;
};
