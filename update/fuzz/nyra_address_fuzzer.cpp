// Feeds arbitrary text to the address parser and checks what every parse
// must keep: the stored text is the input's first 259 characters, a copy
// parses to the same parts, and validity follows from kind, host and path.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "update/transfer/nyraaddress.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  NyraAddress address;
  const int valid = address.parse(text.c_str());
  const size_t expectedLength = std::min<size_t>(strlen(text.c_str()), 259);
  check(address.textLength() == expectedLength);
  check(std::memcmp(address.text(), text.c_str(), expectedLength) == 0);
  check(address.text()[expectedLength] == '\0');
  check(valid == address.isValid());
  check(valid == (address.kind() != NyraAddress::kNone &&
                  (!address.host().empty() || !address.path().empty())));
  check(address.host().size() + address.path().size() <= expectedLength);

  const NyraAddress copy(address);
  check(copy.kind() == address.kind() && copy.port() == address.port());
  check(copy.host() == address.host() && copy.path() == address.path());
  return 0;
}
