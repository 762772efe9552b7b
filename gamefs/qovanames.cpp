// Small text utilities for file names. Paths use the backslash.
#include "gamefs/qovafilesystem.h"

#include <cstring>
#include <string>

namespace {

// Returns false and leaves an empty string whenever the text and its terminator do not fit: a
// capacity of 8 holds at most 7 characters.
bool copyOut(const std::string& text, char* out, size_t capacity) {
  if (!out || capacity == 0) return false;
  if (text.size() >= capacity) {
    out[0] = '\0';  // a cut path would name another file
    return false;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

// Only a dot after the last backslash starts an extension, so "maps.v2\\terrain" becomes
// "maps.v2\\terrain.ext" and "a\\b.txt" becomes "a\\b.ext"; a name with no dot just gains one.
std::string withExtension(std::string path, const char* extension) {
  const size_t slash = path.rfind('\\');
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
  return path + "." + extension;
}

}  // namespace

bool QovaFileSystem::ReplaceExtension(const char* path, char* out, size_t capacity,
                                      const char* extension) {
  if (!path || !extension) return false;
  return copyOut(withExtension(path, extension), out, capacity);
}

void QovaFileSystem::StripExtension(char* path) {
  // Cuts at the last dot anywhere in the text, a dot in a folder name included; a text without a
  // dot is left unchanged.
  if (char* dot = path ? std::strrchr(path, '.') : nullptr) *dot = '\0';
}

void QovaFileSystem::StripFileName(char* path) {
  // The backslash itself is kept: "a\\b\\c.txt" becomes "a\\b\\".
  if (char* slash = path ? std::strrchr(path, '\\') : nullptr) slash[1] = '\0';
}

void QovaFileSystem::StripPath(char* buffer) {
  // The source and the target overlap, so memmove is needed; the extra byte carries the terminator
  // along.
  if (char* slash = buffer ? std::strrchr(buffer, '\\') : nullptr)
    std::memmove(buffer, slash + 1, std::strlen(slash + 1) + 1);
}

bool QovaFileSystem::HasDot(const char* text) {
  return text && std::strchr(text, '.');
}

bool QovaFileSystem::LocalizedPath(const char* language, char* out, size_t capacity,
                                   const char* folder, const char* file, const char* extension) {
  if (!folder || !file) return false;
  const auto shaped = [extension](std::string path) {
    // A null or empty extension leaves the built name as it is.
    return extension && *extension ? withExtension(std::move(path), extension) : path;
  };
  if (language) {
    const std::string localized = shaped(std::string(folder) + "-" + language + "\\" + file);
    if (QovaFile* found = OpenReadPackaged(localized.c_str())) {
      Close(found);
      // A localized name that is found but does not fit fails the call; the plain name is not
      // tried.
      return copyOut(localized, out, capacity);
    }
  }
  return copyOut(shaped(std::string(folder) + "\\" + file), out, capacity);
}
