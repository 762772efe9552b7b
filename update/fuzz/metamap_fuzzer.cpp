// Feeds arbitrary text to the metamap builder and checks what every load
// must keep: a refused text has one recorded error at a real place in the
// text (or a failure code), an accepted text never gets this far without a
// key, and nothing reads outside the text. A load scans the text for its
// signature and builds nothing without a valid one, so the same text is also
// built directly, as a signed text would be.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "update/nyrabuilder.h"
#include "update/nyrabuildertextstream.h"
#include "update/nyramanager.h"
#include "update/nyramap.h"
#include "update/nyraparser.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NyraManager* manager = [] {
    auto* m = new NyraManager;
    m->setPackageName("fuzz");
    return m;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  NyraTextStream stream(text);
  NyraMapBuilder builder(manager, &stream);
  builder.seedRandom(1);
  // No key file exists here, so no text passes the signature check.
  check(!builder.parse());
  if (builder.hasError()) {
    check(builder.errorLine() >= 1 && builder.errorColumn() >= 1);
    check(!builder.errorMessage().empty() && builder.errorMessage().size() < 512);
    check(builder.errorLineStart() <= size);
  } else {
    check(builder.errorCode() != 0);
  }
  // Refused for its signature only: build it as if it had been signed.
  if (!builder.hasError() && builder.errorCode() == NyraMapBuilder::kSignatureFailed) {
    parseMetamap(builder, builder.readText());
    if (builder.hasError()) check(builder.errorLineStart() <= size);
  }
  const std::unique_ptr<NyraMap> map = builder.takeMap();
  check(map != nullptr || size == 0);
  return 0;
}
