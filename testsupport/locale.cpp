/*
 * ScopedLocale compiles a locale into its folder with localedef, points LOCPATH there and switches
 * to it; the destructor returns to "C".
 */
#include "testsupport/locale.h"

#include "platform/os/spawn.h"

#include <clocale>
#include <cstdlib>

namespace testsupport {

ScopedLocale::ScopedLocale(const std::string& source, const std::string& charset) {
  const std::string name = source + "." + charset;
  const std::optional<int> made =
      os::runProcess("/usr/bin/localedef", {"-i", source, "-f", charset, m_folder / name});
  setenv("LOCPATH", m_folder.path().c_str(), 1);
  // This is true only when localedef exited 0 and setlocale accepted the name.
  m_active = made && *made == 0 && std::setlocale(LC_ALL, name.c_str());
}

ScopedLocale::~ScopedLocale() {
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
}

}  // namespace testsupport
