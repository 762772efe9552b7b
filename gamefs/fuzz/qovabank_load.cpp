// Loads arbitrary bytes as a bank image. Chunks that do not unpack come back from
// TryLoadImage instead of ending the process, so every input reaches the parser;
// a loaded bank is saved again and reloaded.
#include "gamefs/qovabank.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QovaBank bank;
  std::string fatal;
  if (bank.TryLoadImage({data, size}, "fuzz.bnk", nullptr, nullptr, fatal) != 1) return 0;
  std::vector<uint8_t> image;
  if (bank.BuildImage("fuzz", true, image)) {
    QovaBank again;
    if (again.TryLoadImage(image, "again.bnk", nullptr, nullptr, fatal) != 1) __builtin_trap();
  }
  bank.AuditText();
  return 0;
}
