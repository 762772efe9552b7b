#pragma once
// Loading shared libraries by the Windows names the callers and settings use. A file name
// ("Glide3x.dll") maps to its Linux library ("libglide3x.so") through a name
// table, an export ("_PatchFiles@20") to its plain symbol ("PatchFiles").
// Libraries are looked up on the system's library path or in one given absolute
// folder; the current folder is never searched, so a library dropped beside a
// document cannot be loaded by accident.

#include <string>
#include <string_view>

namespace os {

// "Name.dll" -> "libname.so" unless the table says otherwise.
std::string linuxModuleName(std::string_view windowsName);
// Drops the stdcall decoration: "_Name@12" -> "Name"; plain names stay.
std::string linuxExportName(std::string_view windowsExport);

class Module {
 public:
  Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  Module(Module&& other) noexcept;
  Module& operator=(Module&& other) noexcept;
  ~Module();

  explicit operator bool() const { return m_handle != nullptr; }
  // The export by its Windows name, or null.
  void* findExport(std::string_view windowsExport) const;
  // The file actually loaded (for messages), empty when none.
  const std::string& path() const { return m_path; }
  void unload();

 private:
  friend Module loadModule(std::string_view windowsName, std::string_view folder);
  friend Module loadOpenModule(int fd, std::string_view shownPath);
  void* m_handle = nullptr;
  std::string m_path;
};

// Loads the library for a Windows file name: from the system library path when
// folder is empty, else from that folder, which must be absolute. A name with a
// path separator is refused. The result is empty on failure; its path is the
// file the loader found.
Module loadModule(std::string_view windowsName, std::string_view folder = {});

// Loads the library file open at fd, so that what is loaded is the file the
// caller opened and checked, whatever happens to its name meanwhile; shownPath
// names it in messages. The caller keeps and closes fd.
Module loadOpenModule(int fd, std::string_view shownPath);

}  // namespace os
