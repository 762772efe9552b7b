// Registration of the Glide device and where its library comes from.

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/os/paths.h"
#include "platform/os/text.h"
#include "renderer/glidedevice.h"
#include "renderer/zephmanager.h"

namespace {

// The folder set by ZephSetGlideFolder is held in a function-local static, so it exists before its
// first use; empty means the program's folder.
std::string& folderOverride() {
  static std::string folder;
  return folder;
}

// The leading "major.minor" of a version text such as "3.10.00.0658".
double versionNumber(const char* text) {
  // Copies digits and dots until the second dot or any other character, so "3.10.00.0658" keeps
  // "3.10" and gives 3.1; text without a leading number gives 0.
  std::string number;
  int dots = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '.' && ++dots > 1) break;
    if ((*p < '0' || *p > '9') && *p != '.') break;
    number += *p;
  }
  return os::parseDouble(number).value_or(0.0);
}

}  // namespace

void ZephSetGlideFolder(const char* folder) {
  folderOverride() = folder != nullptr ? folder : "";
}

std::string ZephGlideFolder() {
  return folderOverride().empty() ? os::programFolder() : folderOverride();
}

// Fails when the library has no GlideVersionValue, when either text is null, or when the path or
// board name would not fit its 260-byte field with its terminator; out is written only after every
// check passes.
bool ZephGlideVersionInfo(const os::Module& library, ZephGlideVersion* out) {
  using VersionValueFn = const char*(const char*);
  auto* value = reinterpret_cast<VersionValueFn*>(library.findExport("GlideVersionValue"));
  if (value == nullptr) return false;
  const char* version = value(glide3::kFileVersionKey);
  const char* board = value(glide3::kSubsystemKey);
  if (version == nullptr || board == nullptr || std::strlen(board) >= sizeof out->board ||
      library.path().size() >= sizeof out->path)
    return false;
  std::strcpy(out->path, library.path().c_str());
  std::strcpy(out->board, board);
  out->version = versionNumber(version);
  return true;
}

void ZephRegisterGlide(ZephManager* manager) {
  setenv("FX_GLIDE_NO_SPLASH", "1", 1);
  os::Module library = os::loadModule("Glide3x.dll", ZephGlideFolder());
  // No entry is added when the library fails to load or does not report its version.
  if (!library) return;
  ZephGlideVersion version;
  if (!ZephGlideVersionInfo(library, &version)) return;
  // Early boards of this name cannot answer the board count.
  if (!(std::strcmp(version.board, " Voodoo^2(tm)") == 0 && version.version <= 3.0)) {
    using GetFn = glide3::FxU32(glide3::FxU32, glide3::FxU32, glide3::FxI32*);
    auto* get = reinterpret_cast<GetFn*>(library.findExport("_grGet@12"));
    glide3::FxI32 boards = 0;
    // Registration stops only when the query answers with 4 bytes and a count of zero or less; a
    // missing _grGet@12 or any other answer still registers the device.
    if (get != nullptr && get(glide3::GR_NUM_BOARDS, 4, &boards) == 4 && boards <= 0) return;
  }
  manager->AddEntry(ZEPH_TYPE_GLIDE, "Glide 3.x (Full-Screen)", version.board, 0x1000E);
}
