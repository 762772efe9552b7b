// The registry file is outside input: any bytes must parse or be refused without a
// crash, and whatever parses must write out to text that parses to the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/os/registryformat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace os::registry_detail;
  std::optional<Key> parsed =
      parseRegistry(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed) return 0;
  std::string text = formatRegistry(*parsed);
  std::optional<Key> again = parseRegistry(text);
  if (!again || formatRegistry(*again) != text) std::abort();
  return 0;
}
