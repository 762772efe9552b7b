#pragma once
// A started framework whose current folder is a fresh scratch folder under the
// build tree, for tests that read and write files through the file system.
#include "gameapptestclock.h"

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace enginetest {

struct ScratchApp {
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::path folder;
  StartedGameApp started;

  ScratchApp() : folder(makeFolder()) {}
  ~ScratchApp() {
    std::filesystem::current_path(previous);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::vector<uint8_t> readBytes(const std::string& name) const {
    std::ifstream in(folder / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  static std::filesystem::path makeFolder() {
    std::string pattern = std::string(VENDRAK_BINARY_DIR) + "/engine-scratch-XXXXXX";
    const std::filesystem::path made = ::mkdtemp(pattern.data());
    std::filesystem::current_path(made);
    return made;
  }
};

}  // namespace enginetest
