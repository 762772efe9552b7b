#pragma once
// Running the outside tools that check what the code wrote (readelf, md5sum,
// ImageMagick, python3).

#include <string>
#include <vector>

namespace testsupport {

// Runs a command line of the test's own making through the shell and returns
// what it wrote to its standard output. exitCode, when given, receives its exit
// status (-1 when it could not be run or did not exit).
std::string commandOutput(const std::string& command, int* exitCode = nullptr);

// Runs /usr/bin/python3 with the arguments (no shell, so they may hold anything);
// its exit status (-1 when it could not be run), and what it wrote when output is
// given.
int runPython(const std::vector<std::string>& arguments, std::string* output = nullptr);

}  // namespace testsupport
