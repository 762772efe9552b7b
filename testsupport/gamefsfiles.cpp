/*
 * Deterministic test bytes, and fixture and peer-script paths built from VENDRAK_SOURCE_DIR so
 * they hold wherever the tests run.
 */
#include "testsupport/gamefsfiles.h"

namespace gamefstest {

std::vector<uint8_t> noise(size_t count, uint32_t seed) {
  std::vector<uint8_t> bytes(count);
  uint32_t state = seed * 2654435761u + 1;
  // Each byte comes from the state after one xorshift step, so equal seeds give equal bytes.
  for (auto& b : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    b = uint8_t(state >> 11);
  }
  return bytes;
}

std::string fixture(const std::string& name) {
  return std::string(VENDRAK_SOURCE_DIR) + "/gamefs/tests/data/" + name;
}

std::string peerScript(const std::string& name) {
  return std::string(VENDRAK_SOURCE_DIR) + "/gamefs/tests/peers/" + name;
}

}  // namespace gamefstest
