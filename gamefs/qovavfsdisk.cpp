// Folders and drives of the disk side of the file system. Drive letters map as the
// platform layer maps them: C: is the root, the CD-ROM drive is its mount folder.
#include "gamefs/qovafilesystem.h"

#include "gamefs/qovafilesystemstate.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr size_t kFolderBuffer = 256;

void copyBounded(const std::string& text, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  const size_t length = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

bool startsWithFolder(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.compare(0, folder.size(), folder) == 0;
}

// A Linux folder in the system's Windows form: "C:\work\data", or below the
// CD-ROM's folder "D:\maps"; a drive's root keeps its backslash.
std::string windowsFormOf(std::string native) {
  std::string drive = "C:";
  std::string cdFolder = os::cdRomFolder();
  if (!cdFolder.empty() && cdFolder.back() != '/') cdFolder += '/';
  if (const char cd = os::cdRomDrive(); cd && startsWithFolder(native + '/', cdFolder)) {
    drive = std::string(1, cd) + ":";
    native = "/" + native.substr(std::min(native.size(), cdFolder.size()));
  }
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  std::replace(native.begin(), native.end(), '/', '\\');
  return drive + native;
}

char currentDrive() {
  return windowsFormOf(os::currentFolder())[0];
}

}  // namespace

void QovaFileSystem::GetDrive(char* buffer) {
  if (!buffer) return;
  buffer[0] = currentDrive();
  buffer[1] = '\0';
}

int32_t QovaFileSystem::ChangeDrive(const char* letter) {
  if (!letter || !*letter) return -1;
  const auto folder = os::driveFolder(letter[0]);
  return folder && os::setCurrentFolder(std::string(1, letter[0]) + ":\\") ? 0 : -1;
}

void QovaFileSystem::GetDriveDirectory(const char* letter, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return;
  const char drive = letter && *letter ? os::asciiUpper(letter[0]) : currentDrive();
  // Only the current drive has a current folder of its own; any other drive
  // is at its root.
  const std::string current = windowsFormOf(os::currentFolder());
  copyBounded(drive == current[0] ? current : std::string(1, drive) + ":\\", buffer, size_t(size));
}

int32_t QovaFileSystem::ChangeDirectory(const char* path) {
  return path && os::setCurrentFolder(path) ? 0 : -1;
}

int32_t QovaFileSystem::SetCurrentDirectory(const char* path) {
  if (ChangeDirectory(path) != 0) return -1;
  if (QovaFileSystemState* state = CurrentFileSystemState())
    state->currentFolder = std::string(path).substr(0, kFolderBuffer - 1);
  return 0;
}

void QovaFileSystem::GetCurrentDirectory(char* buffer) {
  const QovaFileSystemState* state = CurrentFileSystemState();
  copyBounded(state ? state->currentFolder : "", buffer, kFolderBuffer);
}

void QovaFileSystem::GetStartDirectory(char* buffer) {
  const QovaFileSystemState* state = CurrentFileSystemState();
  copyBounded(state ? state->startFolder : "", buffer, kFolderBuffer);
}

const char* QovaFileSystem::GetStartDirectoryText() {
  const QovaFileSystemState* state = CurrentFileSystemState();
  return state ? state->startFolder.c_str() : "";
}

int32_t QovaFileSystem::ReturnToStartDirectory() {
  return ChangeDirectory(GetStartDirectoryText());
}

int32_t QovaFileSystem::MakePath(const char* path) {
  if (!path || !*path) return -1;
  const std::string whole(path);
  for (size_t cut = whole.find_first_of("\\/"); cut != std::string::npos;
       cut = whole.find_first_of("\\/", cut + 1)) {
    const std::string part = whole.substr(0, cut);
    // A drive or the root needs no making.
    if (!part.empty() && !(part.size() == 2 && part[1] == ':'))
      os::createFolder(part);  // failures show in the last creation
  }
  return os::createFolder(whole) ? 0 : -1;
}

int32_t QovaFileSystem::RemoveDirectory(const char* path) {
  return path && os::removeFolder(path) ? 0 : -1;
}

char QovaFileSystem::FindCdRomDrive(char after) {
  const char upper = os::asciiUpper(after);
  char letter = (upper >= 'A' && upper <= 'Y') ? char(upper + 1) : 'A';
  if (upper == 'Z') return 0;
  for (; letter <= 'Z'; ++letter)
    if (os::isCdRomDrive(letter)) return letter;
  return 0;
}

uint32_t QovaFileSystem::GetVolumeInfo(char letter, char* name, int32_t size) {
  if (name && size > 0) copyBounded(os::volumeLabel(letter), name, size_t(size));
  return os::volumeSerial(letter);
}

uint32_t QovaFileSystem::GetVolumeSerial(char letter) {
  return os::volumeSerial(letter);
}
