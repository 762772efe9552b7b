#pragma once
// The file-system tests' committed fixtures and peer scripts (the map model's tests
// read their packages with the same archive reader), and pseudo-random test data.
// Scratch folders, whole-file reads and writes and running the Debian python come
// from the rest of testsupport/.
#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/command.h"
#include "testsupport/files.h"
#include "testsupport/tempfolder.h"

namespace gamefstest {

using testsupport::bytesOf;
using testsupport::readBytes;
using testsupport::runPython;
using testsupport::TempFolder;
using testsupport::writeBytes;

// Deterministic pseudo-random bytes.
std::vector<uint8_t> noise(size_t count, uint32_t seed);

std::string fixture(const std::string& name);     // gamefs/tests/data/<name>
std::string peerScript(const std::string& name);  // gamefs/tests/peers/<name>

}  // namespace gamefstest
