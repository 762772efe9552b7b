/*
 * Maps Windows library and export names to Linux shared-object file names and symbols, and loads
 * libraries through dlopen into a move-only Module that closes its handle on destruction or
 * unload. Names in the fixed table are mapped as listed; any other name is lowered, loses a
 * trailing ".dll" and gets a "lib" prefix and ".so" suffix. loadModule refuses names containing
 * separators and relative folders, and loadOpenModule loads a file that is already open through
 * its descriptor.
 */
#include "platform/os/modules.h"

#include <dlfcn.h>
#include <link.h>

#include <array>
#include <string>
#include <utility>

namespace os {

namespace {

struct ModuleName {
  std::string_view windows;
  std::string_view shared;
};

// Libraries the system loads by name. Names not listed follow the general rule.
constexpr std::array<ModuleName, 4> kModuleNames{{
    {"glide3x.dll", "libglide3x.so"},
    {"upgrade.dll", "libupgrade.so"},
    {"debughelper.dll", "libdebughelper.so"},
    {"debughelperold.dll", "libdebughelperold.so"},
}};

std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool hasSeparator(std::string_view name) {
  return name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos;
}

}  // namespace

std::string linuxModuleName(std::string_view windowsName) {
  const std::string lower = lowerAscii(windowsName);
  for (const ModuleName& entry : kModuleNames) {
    if (entry.windows == lower) return std::string(entry.shared);
  }
  std::string_view base = lower;
  // "Foo.DLL" becomes "libfoo.so"; a name that is exactly ".dll" is too short to strip and becomes
  // "lib.dll.so".
  if (base.size() > 4 && base.substr(base.size() - 4) == ".dll") base.remove_suffix(4);
  return "lib" + std::string(base) + ".so";
}

std::string linuxExportName(std::string_view windowsExport) {
  std::string_view name = windowsExport;
  const size_t at = name.rfind('@');
  // Only a leading underscore together with an '@' followed by at least one digit is removed:
  // "_Init@8" becomes "Init", while "_Init@", "Init@8" and "_a@b1" stay as they are.
  if (!name.empty() && name.front() == '_' && at != std::string_view::npos &&
      at + 1 < name.size() &&
      name.find_first_not_of("0123456789", at + 1) == std::string_view::npos) {
    name = name.substr(1, at - 1);
  }
  return std::string(name);
}

Module::Module(Module&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)), m_path(std::move(other.m_path)) {}

Module& Module::operator=(Module&& other) noexcept {
  if (this != &other) {
    // The handle this object already holds is closed before it takes the other's, so it is not
    // leaked.
    unload();
    m_handle = std::exchange(other.m_handle, nullptr);
    m_path = std::move(other.m_path);
  }
  return *this;
}

Module::~Module() {
  unload();
}

void* Module::findExport(std::string_view windowsExport) const {
  if (m_handle == nullptr) return nullptr;
  return dlsym(m_handle, linuxExportName(windowsExport).c_str());
}

void Module::unload() {
  if (m_handle != nullptr) dlclose(m_handle);
  m_handle = nullptr;
  m_path.clear();
}

Module loadModule(std::string_view windowsName, std::string_view folder) {
  Module module;
  if (windowsName.empty() || hasSeparator(windowsName)) return module;
  // An empty folder means a search of the library path; a relative folder would be resolved
  // against the current folder, so it is refused.
  if (!folder.empty() && folder.front() != '/') return module;
  std::string path = linuxModuleName(windowsName);
  if (!folder.empty()) {
    std::string joined(folder);
    if (joined.back() != '/') joined += '/';
    path = joined + path;
  }
  // A bare name (no slash) makes the loader search only the library path, never
  // the current folder.
  module.m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module.m_handle == nullptr) return module;
  module.m_path = path;
  // Found on the library path: the file the loader took.
  link_map* loaded = nullptr;
  // The name built above is kept unless the loader reports an absolute file name, which only
  // happens when no folder was given.
  if (folder.empty() && dlinfo(module.m_handle, RTLD_DI_LINKMAP, &loaded) == 0 && loaded &&
      loaded->l_name && loaded->l_name[0] == '/')
    module.m_path = loaded->l_name;
  return module;
}

Module loadOpenModule(int fd, std::string_view shownPath) {
  Module module;
  if (fd < 0) return module;
  // Loading through the descriptor's /proc entry opens the very file behind fd. The descriptor is
  // not closed here, and shownPath is what m_path records.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  module.m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module.m_handle != nullptr) module.m_path = shownPath;
  return module;
}

}  // namespace os
