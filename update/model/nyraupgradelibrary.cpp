/*
 * Finds, loads and binds the outside patch library. load first tries the normal module search. It
 * then tries the folder named by QXNYRA_PATCH_DIR, but only when that folder lies outside the
 * local root. Last, it tries a copy shipped as a resource of the map: the copy must be verified in
 * place, is opened without following a final link, and is checked for size and MD5 on the open
 * descriptor before it is loaded from that descriptor. bind must succeed before patchFiles or
 * patchFilesWithRestart is called, because both call through the bound pointers after clearing the
 * known digests. errorText falls back to a formatted code.
 */
#include "update/model/nyraupgradelibrary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "update/localfiles/nyraknowndigests.h"
#include "update/md5context.h"
#include "update/model/nyramap.h"
#include "update/model/nyraresource.h"
#include "update/nyraerrors.h"

namespace {

constexpr const char* kWindowsName = "upgrade.dll";
constexpr int kErrorTextSize = 260;
constexpr int kNotBound = -16;

// Settings are read once per process.
const std::string& patchFolderSetting() {
  // The variable is read once, in a function-local static; a later change to it in this process is
  // not seen.
  static const std::string folder = [] {
    const char* value = std::getenv("QXNYRA_PATCH_DIR");
    return std::string(value ? value : "");
  }();
  return folder;
}

std::optional<std::string> realFolder(const std::string& nativePath) {
  char resolved[PATH_MAX];
  // realpath resolves links and relative parts, so the comparison below is made between real
  // locations.
  if (!realpath(nativePath.c_str(), resolved)) return std::nullopt;
  std::string folder(resolved);
  // The trailing slash makes the prefix test match whole components: "/data/" is not a prefix of
  // "/database/".
  if (folder.back() != '/') folder += '/';
  return folder;
}

// Whether folder lies in the tree below the local root, where the update
// writes what it fetches. A folder that cannot be resolved counts as inside.
bool belowLocalRoot(const std::string& folder, const std::string& localRoot) {
  const std::optional<std::string> nativeRoot = os::nativePath(localRoot.empty() ? "." : localRoot);
  const std::optional<std::string> root = nativeRoot ? realFolder(*nativeRoot) : std::nullopt;
  const std::optional<std::string> real = realFolder(folder);
  // When either path cannot be resolved, the folder counts as inside, so the setting is skipped.
  return !root || !real || real->compare(0, root->size(), *root) == 0;
}

// The last component of a metamap name, which uses either separator.
std::string_view fileNameOf(std::string_view name) {
  // e.g. "bin\\libupgrade.so" and "bin/libupgrade.so" both give "libupgrade.so".
  const size_t slash = name.find_last_of("\\/");
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// A shipped copy: where it lies and what the metamap says it holds.
struct ShippedCopy {
  std::string path;
  uint32_t size;
  std::string digest;
};

// The file open at fd holds exactly the metamap's bytes.
bool matches(int fd, const ShippedCopy& copy) {
  struct stat info;
  // A non-regular file, or one of another size, fails before any byte is hashed.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != off_t(copy.size))
    return false;
  Md5Context md5;
  const std::unique_ptr<char[]> buffer(new (std::nothrow) char[16384]);
  if (!buffer) return false;
  for (;;) {
    // The loop runs until end of file, since read may return fewer bytes than asked; any read
    // error counts as a mismatch.
    const ssize_t got = read(fd, buffer.get(), 16384);
    if (got < 0) return false;
    if (got == 0) break;
    md5.update(buffer.get(), size_t(got));
  }
  char text[Md5Context::kTextLength + 1];
  Md5Context::toText(md5.final(), text);
  // The comparison is an exact text compare, so the metamap digest must be in the same form that
  // toText writes.
  return copy.digest == text;
}

}  // namespace

bool NyraUpgradeLibrary::load(NyraMap* map, const std::string& localRoot) {
  m_module = os::loadModule(kWindowsName);
  const std::string& folder = patchFolderSetting();
  // A folder below the local root is skipped, because the update itself writes files there.
  if (!m_module && !folder.empty() && !belowLocalRoot(folder, localRoot))
    m_module = os::loadModule(kWindowsName, folder);
  if (!m_module && !loadShipped(map)) {
    setNyraErrorNumber(NyraError::kNoEntry);
    return false;
  }
  return true;
}

bool NyraUpgradeLibrary::loadShipped(NyraMap* map) {
  if (!map) return false;
  std::vector<ShippedCopy> copies;
  {
    // Candidates are copied out under the map's lock, so the opening, hashing and loading below
    // happen with that lock released.
    std::lock_guard guard(map->mapLock());
    for (const auto& resource : map->resources()) {
      NyraTarget* target = resource->target();
      if (!os::equalNoCase(fileNameOf(resource->m_name), kFileName) || !target ||
          !target->verifiedInTarget() || !resource->hasDigest() || !target->targetPath())
        continue;
      copies.push_back({target->targetPath(), resource->m_size, resource->digestText()});
    }
  }
  for (const ShippedCopy& copy : copies) {
    const std::optional<std::string> path = os::nativePath(copy.path);
    if (!path) continue;
    // O_NOFOLLOW refuses a link as the final component, so the file that is checked is the file at
    // that path itself.
    const int fd = open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // The module is loaded from the same descriptor that was hashed; the descriptor is closed
    // afterwards, whether or not the load worked.
    if (matches(fd, copy)) m_module = os::loadOpenModule(fd, *path);
    close(fd);
    if (m_module) return true;
  }
  return false;
}

bool NyraUpgradeLibrary::bind() {
  m_patchFiles = reinterpret_cast<NyraPatchFilesFunction>(m_module.findExport("_PatchFiles@20"));
  m_patchFilesWithRestart = reinterpret_cast<NyraPatchFilesWithRestartFunction>(
      m_module.findExport("_PatchFilesWithRestart@12"));
  m_loadErrorString =
      reinterpret_cast<NyraLoadErrorStringFunction>(m_module.findExport("_LoadErrorString@12"));
  // Binding succeeds only when all three exports are found.
  if (m_patchFiles && m_patchFilesWithRestart && m_loadErrorString) return true;
  setNyraErrorNumber(kNotBound);
  return false;
}

int NyraUpgradeLibrary::patchFiles(const char* patchFile, const char* folder,
                                   NyraPatchProgressCallback progress,
                                   NyraPatchStatusCallback status, void* context) {
  // The library writes files where it will: no digest known from a transfer
  // may stand for a file it changed.
  NyraKnownDigests::forgetAll();
  return m_patchFiles(patchFile, folder, progress, status, context);
}

int NyraUpgradeLibrary::patchFilesWithRestart(const std::vector<NyraFilePair>& pairs,
                                              const char* commandLine) {
  NyraKnownDigests::forgetAll();
  return m_patchFilesWithRestart(pairs.data(), int(pairs.size()), commandLine);
}

std::string NyraUpgradeLibrary::errorText(int code) {
  char text[kErrorTextSize] = {};
  // The buffer starts zeroed; the library's text is used only when it answers non-zero and wrote
  // at least one character.
  if (m_loadErrorString && m_loadErrorString(code, text, kErrorTextSize) != 0 && text[0] != '\0') {
    // The last byte is forced to end the string, in case the library filled the whole buffer.
    text[kErrorTextSize - 1] = '\0';
    return text;
  }
  // The code is shown as unsigned 32 bits, so -1 prints as 4294967295.
  std::snprintf(text, sizeof text, "Undefined external error: %lu",
                static_cast<unsigned long>(static_cast<uint32_t>(code)));
  return text;
}
