/*
 * Points the environment variable naming the settings file at a file in this object's own
 * temporary folder, then restores the earlier value or unsets it on destruction.
 */
#include "testsupport/scratchsettings.h"

#include <stdlib.h>

namespace testsupport {

namespace {

constexpr const char* kSettingsFileVariable = "VENDRAK_REGISTRY_FILE";

}  // namespace

ScratchSettings::ScratchSettings() {
  if (const char* previous = getenv(kSettingsFileVariable)) m_previous = previous;
  setenv(kSettingsFileVariable, file().c_str(), 1);
}

ScratchSettings::~ScratchSettings() {
  if (m_previous)
    setenv(kSettingsFileVariable, m_previous->c_str(), 1);
  else
    unsetenv(kSettingsFileVariable);
}

}  // namespace testsupport
