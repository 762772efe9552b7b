#pragma once
// Small helpers for tests that work with files: a scratch folder per test, whole-file
// reads and writes, the committed fixtures and the Debian python used as a peer.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gamefstest {

// A fresh, empty folder for the running test, removed when the object goes away.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::filesystem::path& path() const { return m_path; }
  std::string operator/(const std::string& name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_path;
};

std::vector<uint8_t> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> bytesOf(const std::string& text);
// Deterministic pseudo-random bytes.
std::vector<uint8_t> noise(size_t count, uint32_t seed);

std::string fixture(const std::string& name);     // gamefs/tests/data/<name>
std::string peerScript(const std::string& name);  // gamefs/tests/peers/<name>
// Runs /usr/bin/python3 with the arguments (no shell); its exit status and output.
int runPython(const std::vector<std::string>& arguments, std::string* output = nullptr);

}  // namespace gamefstest
