/*
 * Keeps copies of reports made under a lock and later hands them, in order, to a monitor.
 */
#include "update/nyrahostreports.h"

void NyraHostReports::add(const char* name, const NyraStatus& status) {
  m_reports.push_back(
      {name ? name : "", status.code, status.flag, status.text ? status.text : "", status.value});
}

void NyraHostReports::deliver(NyraProgressMonitor* monitor) {
  std::vector<Report> reports;
  // Swapping first empties the list even when monitor is null, and an add made during delivery
  // does not disturb the loop.
  reports.swap(m_reports);
  if (!monitor) return;
  for (const Report& report : reports) {
    NyraStatus status;
    status.code = report.code;
    status.flag = report.flag;
    status.text = report.text.c_str();
    status.value = report.value;
    try {
      monitor->report(report.name.c_str(), &status);
    } catch (...) {
      // The host's fault must not end the library's thread.
    }
  }
}
