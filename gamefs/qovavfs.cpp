// The virtual file system: its state, the mount list, the search that opens a name
// and the key file that switches on signature checks.
#include "gamefs/qovafilesystem.h"

#include "engine/gameapp.h"
#include "gamefs/checksum.h"
#include "gamefs/elgamalkey.h"
#include "gamefs/heapblock.h"
#include "gamefs/packagesignature.h"
#include "gamefs/qovabundle.h"
#include "gamefs/qovadiskfile.h"
#include "gamefs/qovafilesystemstate.h"
#include "gamefs/recursivelock.h"
#include "platform/os/paths.h"

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>

namespace {

// Only the first letter and a '+' anywhere count, and '+' changes only "r": "w+" opens like "w".
// An empty mode or another first letter gives nullopt, and Open then returns null.
std::optional<os::OpenMode> openModeOf(const char* mode) {
  if (!mode || !*mode) return std::nullopt;
  const bool update = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r': return update ? os::OpenMode::ReadWrite : os::OpenMode::Read;
    case 'w': return os::OpenMode::CreateAlways;
    case 'a': return os::OpenMode::Append;
    default: return std::nullopt;
  }
}

// The file keeps the name it was asked for, while the path it opened may carry the override folder
// in front.
QovaFile* openDisk(const std::string& path, const char* name, os::OpenMode mode) {
  os::File file;
  if (!file.open(path, mode)) return nullptr;
  return new (std::nothrow) QovaDiskFile(name, std::move(file));
}

// The key file is turned into native form on each call; gives nullopt when no key file is set or
// the conversion fails.
std::optional<std::string> nativeKeyFile(const QovaFileSystemState& state) {
  if (!state.hasKeyFile) return std::nullopt;
  return os::nativePath(state.keyFile);
}

// The newest entry among the mounted archives, the earlier mount winning ties.
const QovaMountHit* newestEntryFor(const QovaFileSystemState& state, const char* name,
                                   bool verifiedOnly) {
  // Returns null when no mount holds the name, or when every holder is skipped as unverified.
  const QovaMountHit* found = nullptr;
  for (const QovaMountHit& hit : state.mountIndex.Find(name)) {
    if (verifiedOnly && !hit.verified) continue;
    if (!found || hit.writeTime > found->writeTime) found = &hit;
  }
  return found;
}

// Compared, never followed: an unmounted bundle may already be freed.
bool isMounted(const QovaBundle* bundle) {
  const QovaFileSystemState* state = CurrentFileSystemState();
  return state && bundle &&
         std::find(state->mounts.begin(), state->mounts.end(), bundle) != state->mounts.end();
}

}  // namespace

// Null when there is no app or no file system state, as before Create, after Destroy or after a
// failed allocation in Create.
QovaFileSystemState* CurrentFileSystemState() {
  GameApp* app = GameApp::Get();
  return app ? app->fileSystem : nullptr;
}

void QovaFileSystem::Create(GameApp& app) {
  // If the allocation fails, app.fileSystem is null and every call that needs state does nothing.
  auto* state = new (std::nothrow) QovaFileSystemState;
  if (state) {
    char folder[256] = {};
    GetDriveDirectory(nullptr, folder, sizeof folder);
    state->startFolder = folder;
  }
  app.fileSystem = state;
}

void QovaFileSystem::Destroy(GameApp& app) {
  RecursiveLockHolder hold(theFileSystemLock);
  QovaFileSystemState* state = app.fileSystem;
  if (!state) return;
  // Each bundle is retired before the state, its mount list and its index are deleted in one
  // piece.
  for (QovaBundle* bundle : state->mounts) bundle->Retire();
  delete state;
  app.fileSystem = nullptr;
}

QovaBundle* QovaFileSystem::Mount(const char* archivePath, bool keepOpen) {
  RecursiveLockHolder hold(theFileSystemLock);
  QovaFileSystemState* state = CurrentFileSystemState();
  if (!state || !archivePath) return nullptr;
  auto* bundle = new (std::nothrow) QovaBundle;
  if (!bundle) return nullptr;
  const std::optional<std::string> keyFile = nativeKeyFile(*state);
  // The key file goes to the bundle so it can check the signature while opening; a bundle that
  // fails to open is deleted and nothing is recorded.
  if (!bundle->Open(archivePath, keepOpen, keyFile ? keyFile->c_str() : nullptr)) {
    delete bundle;
    return nullptr;
  }
  // Later mounts go to the end of the list, which decides which archive wins a tie in
  // newestEntryFor.
  state->mounts.push_back(bundle);
  state->mountIndex.Add(*bundle);
  return bundle;
}

void QovaFileSystem::Unmount(QovaBundle* bundle) {
  RecursiveLockHolder hold(theFileSystemLock);
  QovaFileSystemState* state = CurrentFileSystemState();
  if (!state || !bundle) return;
  auto at = std::find(state->mounts.begin(), state->mounts.end(), bundle);
  // A bundle that is not mounted is ignored, so unmounting one twice does nothing.
  if (at == state->mounts.end()) return;
  state->mountIndex.Remove(*bundle);
  state->mounts.erase(at);
  bundle->Retire();
}

void QovaFileSystem::UnmountPath(const char* archivePath) {
  RecursiveLockHolder hold(theFileSystemLock);
  QovaFileSystemState* state = CurrentFileSystemState();
  const std::optional<std::string> native =
      archivePath ? os::nativePath(archivePath) : std::nullopt;
  char resolved[PATH_MAX];
  // realpath resolves relative parts and links before the compare; a path that no longer exists
  // unmounts nothing.
  if (!state || !native || !::realpath(native->c_str(), resolved)) return;
  // Matches are collected first because Unmount erases from the list being walked; the lock is
  // recursive, so each nested Unmount can take it again.
  std::vector<QovaBundle*> same;
  for (QovaBundle* bundle : state->mounts)
    if (bundle->GetNativePath() == resolved) same.push_back(bundle);
  for (QovaBundle* bundle : same) Unmount(bundle);
}

QovaFile* QovaFileSystem::OpenFromBundle(QovaBundle* bundle, const char* name) {
  RecursiveLockHolder hold(theFileSystemLock);
  return isMounted(bundle) && name ? bundle->OpenFile(name) : nullptr;
}

void* QovaFileSystem::LoadFileFromBundle(QovaBundle* bundle, const char* name, int32_t* size) {
  RecursiveLockHolder hold(theFileSystemLock);
  // Set before any check, so every failure leaves -1.
  if (size) *size = -1;
  const QovaEntry* entry = isMounted(bundle) && name ? bundle->FindEntry(name) : nullptr;
  // As LoadFile: no empty files, nothing the 32-bit size cannot give.
  if (!entry || entry->size == 0 || entry->size > uint32_t(INT32_MAX)) return nullptr;
  // Unpacked straight into the block handed out: a terrain file is megabytes.
  HeapBytes content = bundle->LoadEntry(*entry);
  if (!content) return nullptr;
  if (size) *size = int32_t(entry->size);
  // Ownership of the block passes to the caller.
  return content.release();
}

bool QovaFileSystem::readFromBundleInPieces(
    QovaBundle* bundle, const char* name, size_t pieceSize,
    const std::function<bool(std::span<const uint8_t>)>& take) {
  RecursiveLockHolder hold(theFileSystemLock);
  const QovaEntry* entry = isMounted(bundle) && name ? bundle->FindEntry(name) : nullptr;
  // As LoadFileFromBundle: no empty files, nothing the 32-bit size cannot give.
  if (!entry || entry->size == 0 || entry->size > uint32_t(INT32_MAX)) return false;
  // The lock is held across every call of take, so the bundle cannot be unmounted between pieces.
  return bundle->readEntryInPieces(*entry, pieceSize, take);
}

QovaFile* QovaFileSystem::Open(const char* name, const char* mode, bool skipDisk) {
  RecursiveLockHolder hold(theFileSystemLock);
  QovaFileSystemState* state = CurrentFileSystemState();
  const std::optional<os::OpenMode> openMode = openModeOf(mode);
  if (!state || !name || !*name || !openMode) return nullptr;
  // Disk comes first: the override folder joined with the name, then the name as given, each in
  // the requested mode.
  if (!skipDisk) {
    if (state->hasOverride)
      if (QovaFile* file = openDisk(state->overridePath + name, name, *openMode)) return file;
    if (QovaFile* file = openDisk(name, name, *openMode)) return file;
  }
  // Archives are read-only, and only the binary read mode looks into them.
  if (std::strcmp(mode, "rb") != 0) return nullptr;
  // A packaged open with a key file set trusts only archives whose signature
  // checked out.
  const bool verifiedOnly = skipDisk && state->hasKeyFile;
  const QovaMountHit* hit = newestEntryFor(*state, name, verifiedOnly);
  return hit ? hit->bundle->OpenEntry(*hit->entry, name) : nullptr;
}

QovaFile* QovaFileSystem::OpenRead(const char* name) {
  return Open(name, "rb", false);
}

QovaFile* QovaFileSystem::OpenReadPackaged(const char* name) {
  RecursiveLockHolder hold(theFileSystemLock);
  const QovaFileSystemState* state = CurrentFileSystemState();
  // Without a key file this behaves as OpenRead and disk files are tried first.
  return Open(name, "rb", state && state->hasKeyFile);
}

QovaFile* QovaFileSystem::OpenAppend(const char* name) {
  return Open(name, "a+b", false);
}

// Bypasses the override folder and the archives: the path always opens on disk, created or
// truncated.
QovaFile* QovaFileSystem::OpenWrite(const char* path) {
  if (!path || !*path) return nullptr;
  return openDisk(path, path, os::OpenMode::CreateAlways);
}

// Returns 0 in every case, null file included.
int32_t QovaFileSystem::Close(QovaFile* file) {
  if (!file) return 0;
  RecursiveLockHolder hold(theFileSystemLock);
  delete file;
  return 0;
}

// The setters take the lock because every open reads these texts under it, from
// whichever thread opens.
void QovaFileSystem::SetSearchPath(const char* folder) {
  RecursiveLockHolder hold(theFileSystemLock);
  QovaFileSystemState* state = CurrentFileSystemState();
  if (!state) return;
  // An empty folder would make the override path a bare backslash, which
  // names the root; it clears the override instead.
  state->hasOverride = folder && *folder;
  state->overridePath = state->hasOverride ? folder : "";
  // A trailing backslash lets Open add the name directly: "mods" becomes "mods\\".
  if (state->hasOverride && state->overridePath.back() != '\\') state->overridePath += '\\';
}

const char* QovaFileSystem::GetSearchPath() {
  const QovaFileSystemState* state = CurrentFileSystemState();
  // Points into the state's text without the lock; the next SetSearchPath can change it.
  return state && state->hasOverride ? state->overridePath.c_str() : nullptr;
}

void QovaFileSystem::SetKeyFile(const char* path) {
  RecursiveLockHolder hold(theFileSystemLock);
  QovaFileSystemState* state = CurrentFileSystemState();
  if (!state) return;
  // Only a null path switches the key checks off.
  state->hasKeyFile = path != nullptr;
  state->keyFile = path ? path : "";
}

const char* QovaFileSystem::GetKeyFile() {
  const QovaFileSystemState* state = CurrentFileSystemState();
  return state && state->hasKeyFile ? state->keyFile.c_str() : nullptr;
}

uint32_t QovaFileSystem::GetKeyFileChecksum() {
  const QovaFileSystemState* state = CurrentFileSystemState();
  const std::optional<std::string> keyFile = state ? nativeKeyFile(*state) : std::nullopt;
  // 0 when no key file is set or its path cannot be converted.
  return keyFile ? Checksum::ComputeFile(keyFile->c_str()) : 0;
}

bool QovaFileSystem::VerifySignedFile(const char* name) {
  const QovaFileSystemState* state = CurrentFileSystemState();
  // Without a key file every file passes. Otherwise the last signatureLength bytes are the
  // signature over the rest: a 1000-byte file with a 64-byte signature checks bytes 0 to 935
  // against bytes 936 to 999.
  if (!state || !state->hasKeyFile) return true;
  const std::optional<std::string> keyFile = nativeKeyFile(*state);
  if (!keyFile) return false;
  ElGamalKey key;
  if (!ElGamalKey::Read(keyFile->c_str(), key)) return false;
  const uint32_t signatureLength = PackageSignature::GetLength(key);
  int32_t size = -1;
  // OpenRead searches the disk before the archives, so a disk copy is the one checked.
  QovaFile* file = OpenRead(name);
  HeapBytes content(file ? static_cast<uint8_t*>(LoadOpenFile(name, file, &size)) : nullptr);
  Close(file);
  // The file must be longer than its signature, so at least one byte is signed.
  if (!content || signatureLength == 0 || int64_t(size) <= int64_t(signatureLength)) return false;
  const size_t contentLength = size_t(size) - signatureLength;
  return PackageSignature::Verify(content.get(), contentLength, content.get() + contentLength,
                                  signatureLength, key);
}

bool QovaFileSystem::IsPlainDataName(const char* name) {
  // Names starting at a root, with a separator, or with a drive or any colon are refused.
  if (!name || !*name || name[0] == '\\' || name[0] == '/' || std::strchr(name, ':')) return false;
  std::string_view rest(name);
  // Either slash ends a part; empty parts, as in "a//b" or a trailing slash, are allowed.
  while (!rest.empty()) {
    const size_t cut = rest.find_first_of("\\/");
    const std::string_view part = rest.substr(0, cut);
    // Only the exact part ".." is refused; "..." passes.
    if (part == "..") return false;
    for (const char c : part)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  return true;
}

bool QovaFileSystem::IsPlainFileName(const char* name) {
  // A single part with no separator; "." is refused here, and ".." is already refused by
  // IsPlainDataName.
  return IsPlainDataName(name) && !std::strpbrk(name, "\\/") && std::strcmp(name, ".") != 0;
}
