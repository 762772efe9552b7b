/*
 * Whole-file helpers for tests, built on standard streams and std::filesystem. Reads take the
 * stream through istreambuf_iterator, so a file that does not open gives an empty result. Writes
 * create any missing parent folders and replace the file.
 */
#include "testsupport/files.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace testsupport {

namespace fs = std::filesystem;

std::vector<uint8_t> readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  // Goes through writeText so that folder creation and truncation are shared.
  writeText(path, std::string(bytes.begin(), bytes.end()));
}

void writeText(const fs::path& path, const std::string& text) {
  // A bare file name has no parent path and is written in the current folder.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(text.data(), std::streamsize(text.size()));
}

std::vector<uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

std::vector<std::string> folderNames(const fs::path& folder) {
  std::vector<std::string> names;
  // directory_iterator gives no fixed order, so the names are sorted. It throws when the folder
  // cannot be opened.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> treeNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testsupport
