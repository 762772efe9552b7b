/*
 * Starts support_probe with the output path, the scenario name and the switches, then reads each
 * key=value line of the output into ProbeRun. Lines without '=' are skipped, and a repeated key
 * keeps its last value.
 */
#pragma once
// Runs support_probe (built beside the test binary) with a scenario and
// switches, and reads back what it wrote.

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/os/spawn.h"
#include "testsupport/tempfolder.h"

struct ProbeRun {
  int exitCode = -1;
  std::map<std::string, std::string> values;

  // A missing key reads as "<missing>", so a test can show that a value was never written.
  std::string operator[](const std::string& key) const {
    auto found = values.find(key);
    return found == values.end() ? std::string("<missing>") : found->second;
  }
};

inline ProbeRun runProbe(const std::string& scenario, const std::vector<std::string>& switches) {
  testsupport::TempFolder folder;
  ProbeRun run;
  const std::string output = folder / "out.txt";
  std::vector<std::string> arguments{output, scenario};
  arguments.insert(arguments.end(), switches.begin(), switches.end());
  // If runProcess yields no exit code, -1 is recorded.
  run.exitCode = os::runProcess(VENDRAK_TEST_BINARY_DIR "/support_probe", arguments).value_or(-1);
  std::ifstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) run.values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return run;
}
