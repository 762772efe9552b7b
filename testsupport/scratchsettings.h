#pragma once
// The settings store in a fresh folder of the test's own for the life of the
// object, so that tests never see each other's values (each runs in its own
// process, several at once) or the user's.

#include <optional>
#include <string>

#include "testsupport/tempfolder.h"

namespace testsupport {

class ScratchSettings {
 public:
  ScratchSettings();
  ~ScratchSettings();
  ScratchSettings(const ScratchSettings&) = delete;
  ScratchSettings& operator=(const ScratchSettings&) = delete;

  // The folder holding the settings file, free for the test's other files.
  const TempFolder& folder() const { return m_folder; }
  std::string file() const { return m_folder / "registry.reg"; }

 private:
  TempFolder m_folder;
  std::optional<std::string> m_previous;
};

}  // namespace testsupport
