// Feeds arbitrary text to the metamap builder and checks what every load
// must keep: a refused text has one recorded error at a real place in the
// text (or a failure code), and nothing reads outside the text. The builder
// checks signatures with the committed test key of the package "nyrademo",
// so signature statements are read, decoded and verified; a text it accepts
// must be refused again once any byte of its signed part changes. A text
// refused for its signature alone is also built directly, as a signed text
// would be.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "update/metamap/nyrabuilder.h"
#include "update/metamap/nyrabuildertextstream.h"
#include "update/metamap/nyraparser.h"
#include "update/metamap/nyrasignaturescan.h"
#include "update/model/nyramap.h"
#include "update/nyramanager.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static NyraManager* manager = [] {
    // Read once, at the first signature check.
    setenv("QXNYRA_KEY_DIR", VENDRAK_SOURCE_DIR "/update/tests/data", 1);
    auto* m = new NyraManager;
    m->setPackageName("nyrademo");
    return m;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  NyraTextStream stream(text);
  NyraMapBuilder builder(manager, &stream);
  builder.seedRandom(1);
  if (builder.parse()) {
    check(!builder.hasError() && builder.errorCode() == 0);
    // The signed part runs up to the "{" of the signature statement.
    NyraSignatureScan scan(builder);
    check(scan.scan(text.c_str()));
    const size_t signedEnd = scan.found().spanEnd;
    check(signedEnd > 0 && signedEnd < size);
    std::string forged = text;
    forged[size_t(data[0]) * 7919 % signedEnd] ^= 0x20;
    NyraTextStream forgedStream(forged);
    NyraMapBuilder again(manager, &forgedStream);
    check(!again.parse());
  } else if (builder.hasError()) {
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
