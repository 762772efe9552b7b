/*
 * Writes the generator's files and builds their TDF text and pseudo-random values. WriteTextFile
 * forwards to WriteBytesFile, which creates parent folders, refuses sizes beyond int32 and checks
 * the count QovaFileSystem::WriteFile returns; each failure is reported through Failed. TdfText
 * keeps a depth counter, so every Open needs a matching Close. Noise offers a stateful xorshift
 * stream and a stateless lattice hash.
 */
#include "tools/demodata/demofiles.h"

#include "gamefs/qovafilesystem.h"
#include "platform/os/paths.h"

#include <cstdio>
#include <limits>

namespace demodata {

bool MakeParentFolders(std::string_view path) {
  const size_t cut = path.find_last_of("\\/");
  // A path with no separator has no parent and succeeds without creating anything; "a\b\c.tdf"
  // creates "a\b".
  return cut == std::string_view::npos || os::createFolders(path.substr(0, cut));
}

bool WriteBytesFile(std::string_view path, std::span<const uint8_t> bytes) {
  // The size check guards the int32 cast the write call needs.
  if (bytes.size() > size_t(std::numeric_limits<int32_t>::max()) || !MakeParentFolders(path))
    return Failed("cannot write", path);
  const std::string name(path);
  if (QovaFileSystem::WriteFile(name.c_str(), bytes.data(), int32_t(bytes.size())) !=
      int32_t(bytes.size()))
    return Failed("cannot write", path);
  return true;
}

bool WriteTextFile(std::string_view path, std::string_view text) {
  return WriteBytesFile(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

bool Failed(std::string_view what, std::string_view path) {
  std::fprintf(stderr, "demodata: %.*s %.*s\n", int(what.size()), what.data(), int(path.size()),
               path.data());
  return false;
}

void TdfText::indent() {
  m_text.append(size_t(m_depth), '\t');
}

void TdfText::Comment(std::string_view text) {
  indent();
  m_text.append("// ").append(text).append("\r\n");
}

void TdfText::Open(std::string_view section) {
  indent();
  m_text.append("[").append(section).append("]\r\n");
  // Raising depth here puts "{" and the fields one tab deeper than "[name]"; Close writes "}" at
  // that depth, then drops back.
  ++m_depth;
  indent();
  m_text.append("{\r\n");
}

void TdfText::Close() {
  indent();
  m_text.append("}\r\n");
  --m_depth;
}

void TdfText::Key(std::string_view key, std::string_view value) {
  indent();
  m_text.append(key).append("=").append(value).append(";\r\n");
}

void TdfText::Key(std::string_view key, int32_t value) {
  Key(key, std::to_string(value));
}

uint32_t Noise::Next() {
  // xorshift32
  m_state ^= m_state << 13;
  m_state ^= m_state >> 17;
  m_state ^= m_state << 5;
  return m_state;
}

uint32_t Noise::At(uint32_t seed, int32_t x, int32_t y) {
  // Uses no state, so the same seed and cell always give the same value.
  uint32_t h = seed * 0x27D4EB2Du ^ uint32_t(x) * 0x165667B1u ^ uint32_t(y) * 0x9E3779B1u;
  h ^= h >> 15;
  h *= 0x85EBCA77u;
  h ^= h >> 13;
  h *= 0xC2B2AE3Du;
  h ^= h >> 16;
  return h;
}

}  // namespace demodata
