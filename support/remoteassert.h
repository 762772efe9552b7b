#pragma once
// The files of the remote-assert exchange. The asserting machine writes its
// report to "<computer>_asserttext.txt" in a shared folder; whoever answers
// writes " Assert Result is <result>" to "<computer>_assertresponse.txt".
//
// Settings ("RemoteAssert" in the library's group): "Enabled" (default 1),
// "SharedDirectory" (default $VENDRAK_ASSERT_SHARE, else a folder where a
// network share is mounted; written back when missing so it can be edited) and
// "ResponseOwners" (the users whose response files are believed, names
// separated by ';'; empty means the current user).

#include <optional>
#include <string>
#include <string_view>

namespace vendrak {

struct RemoteAssertFiles {
  std::string textPath;
  std::string responsePath;
};

// This machine's two files in the shared folder; nothing without a computer
// name or a usable folder.
std::optional<RemoteAssertFiles> remoteAssertFiles();

// Removes an old file of that name, then creates the file anew (never through a
// symbolic link) with the text. False when it cannot be written.
bool writeFreshFile(const std::string& path, std::string_view text);

// The result in a response: " Assert Result is " and a decimal number that ends
// the dialog. Nothing for anything else, a prefix without a number included.
std::optional<int> parseRemoteAssertResponse(std::string_view response);

// The answer in the response file: read only from a regular file (never through
// a symbolic link) whose owner is one of the "ResponseOwners".
std::optional<int> readRemoteAssertResponse(const std::string& path);

// Whether a file can be opened for reading.
bool isReadable(const std::string& path);

}  // namespace vendrak
