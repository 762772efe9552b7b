#pragma once
// A process locale of the test's choosing. Only C and POSIX come installed, so the
// locale is compiled into a scratch folder first.

#include "testsupport/tempfolder.h"

#include <string>

namespace testsupport {

// Compiles `source` ("de_DE", "tr_TR") with `charset` and puts the whole process
// in it for the life of the object, then goes back to "C".
class ScopedLocale {
 public:
  ScopedLocale(const std::string& source, const std::string& charset);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

  // False when localedef or setlocale failed; the process stays in "C" then.
  bool active() const { return m_active; }

 private:
  TempFolder m_folder;
  bool m_active = false;
};

}  // namespace testsupport
