#pragma once
// Finding a name in a folder without regard to case, as nativePath resolves
// every component that is not spelled exactly. A folder is listed once and
// its names are kept while the folder does not change, so creating or
// checking thousands of files in one folder costs one listing, not one per
// file.
//
// A kept listing is trusted while the folder's inode, modification time and
// change time stay as they were when it was taken. Changes this process makes
// through the platform layer are recorded in the listing (noteAdded and
// noteRemoved), also when they happen while another thread reads a listing,
// so they do not cost a new listing. File systems stamp folders with a coarse
// clock: a change in the same clock tick as the listing leaves the stamp
// alone, so a listing of a folder that changed in the last two seconds is
// trusted for ten times what reading it took (at least 5 ms) and then read
// again; reading again costs at most about a tenth of the time spent. A kept
// answer whose file is gone is never handed out. Listings are kept for at most
// 64 folders and 131,072 names; the least recently used go first. Safe to call
// from any thread.

#include <dirent.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// The entry of the folder whose name equals `name` without regard to case,
// the first in byte order when several do (so the choice is stable); nullopt
// with errno ENOENT when there is none, and with the reason when the folder
// cannot be read (no answer either way). The folder is an open
// descriptor (O_PATH will do) or a Linux path ("" is the current folder).
std::optional<std::string> findNameNoCase(int folderFd, std::string_view name);
std::optional<std::string> findNameNoCase(const std::string& folder, std::string_view name);

// This process has just made or removed `name` in the folder.
void noteNameAdded(int folderFd, std::string_view name);
void noteNameRemoved(int folderFd, std::string_view name);
// The same for a Linux path, split into its folder and last name.
void noteNativePathAdded(const std::string& path);
void noteNativePathRemoved(const std::string& path);

// Forgets every kept listing (tests, and callers that know better).
void forgetFolderNames();

// Calls each with every entry of an open folder but "." and "..", until it
// returns a reason (an errno) to stop. The reason the folder could not be
// read to the end, or each's own; 0 when every name was read. Only readdir's
// own errno tells that a listing is cut short: what each does may touch
// errno too.
int forEachEntry(DIR* folder, const std::function<int(const dirent& entry)>& each);

}  // namespace os
