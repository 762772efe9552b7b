#pragma once
// Small helpers every part of the generator writes through. Paths are in the
// system's Windows form, relative to the current folder: the tree of the archive
// being built (see DemoWriter).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace demodata {

// Creates every folder of the path but its last component.
bool MakeParentFolders(std::string_view path);
// Writes the bytes through the file system (a temporary file renamed over the
// target), creating the parent folders first.
bool WriteBytesFile(std::string_view path, std::span<const uint8_t> bytes);
bool WriteTextFile(std::string_view path, std::string_view text);
// Reports on stderr what could not be made and returns false, for
// `return Failed(...)`.
bool Failed(std::string_view what, std::string_view path);

// TDF text as the game's data files are laid out: sections in brackets with their
// braces and fields indented by tabs one level deeper, CR LF line ends.
class TdfText {
 public:
  void Comment(std::string_view text);
  void Open(std::string_view section);
  void Close();
  void Key(std::string_view key, std::string_view value);
  void Key(std::string_view key, int32_t value);
  const std::string& Text() const { return m_text; }

 private:
  void indent();

  std::string m_text;
  int m_depth = 0;
};

// Deterministic pseudo-random numbers for pictures and shapes: the same seed gives
// the same sequence on every machine.
class Noise {
 public:
  explicit Noise(uint32_t seed) : m_state(seed * 2654435761u + 0x9E3779B9u) {
    if (m_state == 0) m_state = 1;  // the one state the generator never leaves
  }
  uint32_t Next();
  // Uniform in [0, bound).
  uint32_t Below(uint32_t bound) { return bound ? Next() % bound : 0; }
  // A value of the cell (x, y) of a lattice, the same whenever it is asked.
  static uint32_t At(uint32_t seed, int32_t x, int32_t y);

 private:
  uint32_t m_state;
};

}  // namespace demodata
