/*
 * Carries out the metamap parser's actions and builds the NyraMap statement by statement. A start
 * action sets the current locator, package, bundle, resource or server list, the actions after it
 * fill that entry, and the end action checks what the entry needs and clears the pointer. Every
 * problem becomes a formatted text through fail, and guarded turns object-model exceptions into
 * the same. Peer sources wait in m_pendingPeers until a later source, a new group or the locator's
 * end adds them in a random rotation. Indexed sources expand a numeric range into addresses, and
 * both draw on the builder's own random engine.
 */
#include "update/metamap/nyrabuilder.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/os/text.h"
#include "update/metamap/nyraexceptions.h"
#include "update/model/nyramap.h"
#include "update/model/nyraresource.h"
#include "update/nyraerrors.h"
#include "update/nyramanager.h"
#include "update/transfer/nyraaddress.h"

namespace {

// An address of 72 characters or more is refused, so at most 71 fit.
constexpr size_t kMaxSmtpAddress = 72;
// Bounds the written indexed URI before its range is read and expanded.
constexpr size_t kMaxIndexedUri = 260;
// The largest end minus start of a range, which gives at most 21 addresses; it also caps how far
// readIndex accumulates digits.
constexpr int64_t kMaxIndexCount = 20;
// Each indexed source adds up to 21 addresses of several hundred bytes: a
// metamap needs a few dozen, and the bound keeps a long text of ranges from
// costing hundreds of times its size.
constexpr int32_t kMaxIndexedSources = 1024;

// Reads the decimal number of an index range from text up to stop; gives the
// offending character when another one stands in the way, '\0' at the end.
char readIndex(const char*& text, char stop, int64_t& value) {
  value = 0;
  for (; *text != stop; ++text) {
    if (*text == '\0' || *text < '0' || *text > '9') return *text == '\0' ? '\0' : *text;
    // Digits past 20,000,000 are still read but no longer added, so a long run of digits cannot
    // overflow: 123456789012 stops growing at 123456789, which then fails the range check.
    if (value < kMaxIndexCount * 1000000) value = value * 10 + (*text - '0');
  }
  // Steps past the stop character so that the next read, or the rest of the URI, starts after it.
  ++text;
  return stop;
}

}  // namespace

// Seeded from the clock so that separate runs pick different first servers; seedRandom replaces
// the seed.
NyraMapBuilder::NyraMapBuilder(NyraManager* manager, NyraStream* source)
    : m_manager(manager), m_source(source), m_random(static_cast<uint32_t>(std::time(nullptr))) {}

NyraMapBuilder::~NyraMapBuilder() = default;

std::unique_ptr<NyraMap> NyraMapBuilder::takeMap() {
  return std::move(m_map);
}

bool NyraMapBuilder::hasError() const {
  return m_errorLine >= 0 || m_errorColumn >= 0 || !m_errorMessage.empty();
}

void NyraMapBuilder::report(const char* message, int line, int column, size_t position) {
  // An empty or null message keeps the text an earlier failure set, while line and column are
  // always replaced.
  if (message && *message) m_errorMessage = message;
  m_errorLine = line;
  m_errorColumn = column;
  // Back to just after the previous control character other than a tab.
  size_t start = position < m_textSize ? position : m_textSize;
  while (start > 0) {
    const unsigned char c = static_cast<unsigned char>(m_text[start - 1]);
    if (c < 0x20 && c != '\t') break;
    --start;
  }
  m_errorLineStart = start;
}

void NyraMapBuilder::fail(const char* format, ...) {
  char message[512];
  va_list arguments;
  va_start(arguments, format);
  // vsnprintf truncates at 511 characters and always terminates the buffer.
  std::vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  raiseError(message);
}

template <typename Operation>
bool NyraMapBuilder::guarded(Operation operation) {
  try {
    operation();
    return true;
  } catch (const NyraException& e) {
    fail("%s", e.message());
    return false;
  }
}

bool NyraMapBuilder::versionAccepted(const char*, const char* version) {
  const int major = std::atoi(version);
  return major > 0 && major <= std::atoi(NyraManager::languageVersion());
}

void NyraMapBuilder::setVersion(const char* type, const char* version) {
  // Type and version are kept even when they are refused, so callers can show what the metamap
  // declared.
  m_metamapType = type;
  m_version = version;
  if (!versionAccepted(type, version)) {
    // The error code is set before fail so that a refused version can be told apart from other
    // parse failures.
    m_errorCode = kVersionRefused;
    fail("invalid metamap version or XML type: %s version %s", type, version);
  }
}

void NyraMapBuilder::addMime(const char* identifier, const char* type) {
  guarded([&] { m_map->addMimeType(type, identifier); });
}

void NyraMapBuilder::addPlatform(const char* identifier, const char* text) {
  // Only Win32 packages exist; other platforms are named and ignored.
  if (os::equalNoCase(text, NyraManager::platformName()))
    guarded([&] { m_map->addPlatform(text, identifier); });
}

NyraPlatform* NyraMapBuilder::findPlatform(const char* id, int& error) {
  error = 0;
  // "*" gives the first platform and never adds one; with no platform defined, it yields kInvalid.
  if (std::strcmp(id, "*") == 0) {
    if (!m_map->platforms().empty()) return m_map->platforms().front().get();
    error = NyraError::kInvalid;
    return nullptr;
  }
  // The error number is cleared first so that a null result reports this lookup's error and not
  // one left from earlier.
  setNyraErrorNumber(NyraError::kNone);
  NyraPlatform* platform = m_map->addPlatform(nullptr, id);
  if (!platform) error = nyraErrorNumber();
  return platform;
}

bool NyraMapBuilder::checkUri(const char* text) {
  NyraAddress address;
  if (address.parse(text)) return true;
  fail("invalid URI: %s", text);
  return false;
}

void NyraMapBuilder::nyraSource(const char* platformId, const char* uri) {
  if (!checkUri(uri)) return;
  int error;
  NyraPlatform* platform = findPlatform(platformId, error);
  if (!platform) {
    // A kInvalid lookup ends the statement with no failure text, so this source is simply not
    // added; endNyra fails later if no source was added at all.
    if (error != NyraError::kInvalid) fail("Unable to add platform.  error: %d", error);
    return;
  }
  guarded([&] {
    NyraUri* entry = m_map->addUri(uri);
    m_map->metamapRecord().addSource(m_map->linkLocatorPlatform(platform, entry, nullptr));
  });
}

void NyraMapBuilder::endNyra() {
  if (m_map->metamapRecord().sources.empty())
    fail("'nyra' locator statement missing source attribute(s)");
}

void NyraMapBuilder::startLocator(const char* name) {
  // The failure text comes only when the add ran without an exception yet returned null, since an
  // exception has already failed inside guarded.
  if (guarded([&] { m_currentLocator = m_map->addLocator(name); }) && !m_currentLocator)
    fail("out of memory");
}

bool NyraMapBuilder::addLocatorSource(const char* platformId, const char* uri) {
  if (!checkUri(uri)) return false;
  int error;
  NyraPlatform* platform = findPlatform(platformId, error);
  if (!platform) {
    // A source for a platform this metamap does not define is skipped.
    if (error == NyraError::kInvalid) return true;
    fail("Unable to add platform for locator.  error: %d", error);
    return false;
  }
  return guarded([&] {
    NyraUri* entry = m_map->addUri(uri);
    m_currentLocator->addSource(m_map->linkLocatorPlatform(platform, entry, nullptr));
  });
}

void NyraMapBuilder::plainSource(const char* platform, const char* uri) {
  // Peers waiting from earlier statements are added first, keeping them ahead of this source.
  if (addPendingPeers()) addLocatorSource(platform, uri);
}

void NyraMapBuilder::indexedSource(const char* platform, const char* uri) {
  if (std::strlen(uri) >= kMaxIndexedUri) {
    fail("indexed locator URI too long");
    return;
  }
  if (!addPendingPeers()) return;
  // The range is the first bracket pair: for host[3-5].net the prefix is host, the start 3, the
  // end 5, and the rest after the bracket .net.
  const char* open = std::strchr(uri, '[');
  if (!open) {
    fail("invalid embedded range in URI");
    return;
  }
  const std::string prefix(uri, open);
  const char* cursor = open + 1;
  int64_t start, end;
  char stop = readIndex(cursor, '-', start);
  if (stop != '-') {
    // A zero stop means the text ended before the separator.
    stop ? fail("non-digit in index range start: %c", stop) : fail("invalid embedded range in URI");
    return;
  }
  stop = readIndex(cursor, ']', end);
  if (stop != ']') {
    stop ? fail("non-digit in index range end: %c", stop) : fail("invalid embedded range in URI");
    return;
  }
  // count is end minus start, so [3-5] gives count 2 but three addresses; a reversed or equal
  // range gives a count below 1.
  const int64_t count = end - start;
  if (count < 1 || count > kMaxIndexCount) {
    fail("index range must be between 1 and 20");
    return;
  }
  // Start at a random server of the range so that hosts share the load.
  int64_t index = start + int64_t(randomNumber() % uint32_t(count + 1));
  // Each round adds one address and wraps from end back to start, so a random start of 4 in [3-5]
  // gives the order 4, 5, 3. The counter runs across all indexed statements and stops a text of
  // many ranges.
  for (int64_t round = 0; round <= count; ++round) {
    if (++m_indexedSources > kMaxIndexedSources)
      return fail("indexed sources expand to more than %d addresses", kMaxIndexedSources);
    const std::string expanded = prefix + std::to_string(index) + cursor;
    if (!addLocatorSource(platform, expanded.c_str())) return;
    index = index == end ? start : index + 1;
  }
}

void NyraMapBuilder::peerSource(const char* platform, bool newGroup, const char* uri) {
  // A new group first flushes the previous one, so each group is rotated on its own.
  if (!checkUri(uri) || (newGroup && !addPendingPeers())) return;
  m_pendingPeers.emplace_back(platform, uri);
}

// Peers of one group are added in a random rotation, forwards or backwards,
// so that hosts spread over them.
bool NyraMapBuilder::addPendingPeers() {
  if (m_pendingPeers.empty()) return true;
  // clear follows the move because a moved-from vector is left in an unspecified state.
  const auto peers = std::move(m_pendingPeers);
  m_pendingPeers.clear();
  const size_t count = peers.size();
  // The start's parity picks the direction: with three peers, first 1 gives the order 1, 0, 2, and
  // first 2 gives 2, 0, 1.
  const size_t first = randomNumber() % count;
  const bool backwards = first % 2 == 1;
  for (size_t step = 0; step < count; ++step) {
    const size_t i = backwards ? (first + count - step) % count : (first + step) % count;
    // The first failing peer stops the group, and the peers after it are not added.
    if (!addLocatorSource(peers[i].first.c_str(), peers[i].second.c_str())) return false;
  }
  return true;
}

void NyraMapBuilder::romSource(const char* platformId, const char* path) {
  int error;
  NyraPlatform* platform = findPlatform(platformId, error);
  // Unlike the other sources, any lookup failure here is reported, kInvalid included.
  if (!platform) {
    fail("Unable to add platform for locator.  error: %d", error);
    return;
  }
  // The quotes keep slashes inside the path from being read as its parts.
  const std::string text = std::string("ROM://\"") + path + "\"";
  // Handled here instead of through guarded so that the failure text names the ROM locator rather
  // than giving the exception's own message.
  try {
    NyraUri* entry = m_map->addUri(text.c_str());
    m_currentLocator->addSource(m_map->linkLocatorPlatform(platform, entry, nullptr));
  } catch (const NyraException&) {
    fail("parser exception adding ROM locator");
  }
}

void NyraMapBuilder::endLocator() {
  // m_currentLocator stays set when a check fails, so only a complete locator clears it.
  if (!addPendingPeers()) return;
  if (m_currentLocator->sources.empty()) {
    fail("no sources were found for this locator");
    return;
  }
  m_currentLocator = nullptr;
}

void NyraMapBuilder::startPackage(const char* platformId, const char* name, const char* version) {
  int error;
  NyraPlatform* platform = findPlatform(platformId, error);
  if (!platform) {
    fail("unknown platform: %s", platformId);
    return;
  }
  if (guarded([&] { m_currentPackage = m_map->addPackage(name, platform, version); }) &&
      !m_currentPackage)
    fail("unable to add package: %s", name);
}

void NyraMapBuilder::packageLocator(const char* name, bool isMap) {
  NyraLocator* locator = m_map->findLocator(name);
  if (!locator) {
    fail("unknown locator: %s", name);
    return;
  }
  guarded([&] { m_currentPackage->addLocator(locator, isMap); });
}

void NyraMapBuilder::packageMailto(const char* local, const char* domain) {
  std::string address = local;
  if (domain) address.append("@").append(domain);
  // The local part stands alone when no domain is given; the message shows at most its first 20
  // characters.
  if (address.size() >= kMaxSmtpAddress) {
    fail("SMTP address too long: see %.20s@", local);
    return;
  }
  m_currentPackage->m_mailto = address;
}

void NyraMapBuilder::packageText(PackageText which, const char* text) {
  NyraPackage& package = *m_currentPackage;
  switch (which) {
    case PackageText::kProduct: package.m_product = text; return;
    case PackageText::kDeveloper: package.m_developer = text; return;
    case PackageText::kAttention:
      // "\n" written in the metamap is a line break for the host's dialog.
      for (const char* c = text; *c; ++c) {
        // A backslash followed by n becomes CR LF, and both characters are consumed, so a,
        // backslash, n, b becomes a, CR, LF, b; a lone trailing backslash is copied as it is.
        if (c[0] == '\\' && c[1] == 'n') {
          package.m_attention += "\r\n";
          ++c;
        } else {
          package.m_attention += *c;
        }
      }
      return;
    case PackageText::kSourcePath:
    case PackageText::kRootPath: {
      NyraPath* path = m_map->addPath(text);
      if (!path)
        fail("unable to add path: %s (out of memory?)", text);
      else
        (which == PackageText::kSourcePath ? package.m_sourcePath : package.m_rootPath) = path;
      return;
    }
    // The three URL kinds leave the switch and share the URI check and add below.
    default: break;
  }
  if (!checkUri(text)) return;
  NyraUri* uri = nullptr;
  if (!guarded([&] { uri = m_map->addUri(text); })) return;
  // Any kind other than the developer and site URLs is stored as the support URL.
  if (!uri)
    fail("unable to add URI: %s (out of memory?)", text);
  else if (which == PackageText::kDeveloperUrl)
    package.m_developerUrl = uri;
  else if (which == PackageText::kSiteUrl)
    package.m_siteUrl = uri;
  else
    package.m_supportUrl = uri;
}

void NyraMapBuilder::endPackage() {
  if (m_currentPackage->m_locators.empty()) {
    fail("package missing locator attribute(s)");
    return;
  }
  m_currentPackage = nullptr;
}

void NyraMapBuilder::startBundle(const char* package, const char* name, const char* version) {
  if (guarded([&] { m_currentBundle = m_map->addBundle(name, package, version, false); }) &&
      !m_currentBundle)
    fail("unable to create bundle: %s (out of memory?)", name);
}

void NyraMapBuilder::bundleMime(const char* identifier) {
  NyraMimeType* mime = m_map->addMimeType(nullptr, identifier);
  if (!mime)
    fail("unknown MIME type: %s", identifier);
  else
    m_currentBundle->mime = mime;
}

void NyraMapBuilder::bundleName(const char* fileName) {
  guarded([&] { m_map->checkUniqueName(m_currentBundle, fileName); });
}

void NyraMapBuilder::bundleMd5(const char* hex) {
  // Only the length is checked here: a digest text must have exactly 32 characters.
  if (std::strlen(hex) != 32) {
    fail("invalid md5 digest: see %.40s@", hex);
    return;
  }
  m_currentBundle->setDigest(NyraDigest::kMd5, hex);
}

// Sizes are stored in 32 bits: a larger number is refused, not wrapped.
bool NyraMapBuilder::checkSize(int64_t size) {
  // Zero is refused as well, since the end checks read a zero size as no size given.
  if (size > 0 && size <= int64_t(UINT32_MAX)) return true;
  fail("invalid file size: %lld", static_cast<long long>(size));
  return false;
}

void NyraMapBuilder::bundleSize(int64_t size) {
  if (checkSize(size)) m_currentBundle->m_size = static_cast<uint32_t>(size);
}

void NyraMapBuilder::bundleNoupdate() {
  m_currentBundle->m_noupdate = true;
}

void NyraMapBuilder::bundleKind(bool bootstrap, const char* fromVersion, int64_t group) {
  NyraBundle& bundle = *m_currentBundle;
  // Both kinds set autoextract, so a second kind statement for the same bundle is refused.
  if (bundle.autoextract || bundle.bootstrap)
    return fail("bootstrap or autoextract already set for bundle %s", bundle.bundleName.c_str());
  // A from version must be non-empty and must differ from the bundle's version, ignoring case, and
  // both the bundle and its package need versions.
  if (fromVersion) {
    if (!*fromVersion)
      return fail("invalid 'from' version for bundle %s", bundle.bundleName.c_str());
    if (bundle.m_version.empty())
      return fail("bundle version must be specified for bundle %s", bundle.bundleName.c_str());
    if (os::equalNoCase(fromVersion, bundle.m_version))
      return fail("'from' version matches bundle version.  See: %s", fromVersion);
    if (bundle.m_package->m_version.empty())
      return fail("package version must be specified for package: %s",
                  bundle.m_package->m_name.c_str());
    if (group > INT32_MAX) return fail("invalid file size: %lld", static_cast<long long>(group));
    bundle.fromVersion = fromVersion;
  }
  bundle.autoextract = true;
  bundle.bootstrap = bootstrap;
  // A nonzero group is stored, and the statement then fails.
  if (group != 0) {
    bundle.group = static_cast<int32_t>(group);
    fail("bundle sequence groups not yet implemented");
  }
}

void NyraMapBuilder::endBundle() {
  const NyraBundle& bundle = *m_currentBundle;
  // Size and md5 must come together, and a bundle without both is refused, so every finished
  // bundle has a MIME type, a name, a size and a digest.
  const bool hasSize = bundle.m_size != 0;
  const bool hasMd5 = bundle.hasDigest();
  if (!bundle.mime) return fail("MIME type attribute is required for bundles");
  if (bundle.m_name.empty()) return fail("bundle missing 'name' attribute");
  if (hasSize && !hasMd5) return fail("bundle missing 'md5' digest attribute");
  if (hasMd5 && !hasSize) return fail("bundle missing 'size' attribute");
  if (!hasSize) return fail("unbundled bundles require 'size' and 'md5' attributes");
  m_currentBundle = nullptr;
}

void NyraMapBuilder::startResource(const char* package, const char* name, const char* version) {
  // "*" is accepted without a package lookup.
  if (std::strcmp(package, "*") != 0 && !m_map->findPackage(package))
    return fail("unknown package: %s", package);
  if (guarded([&] { m_currentResource = m_map->addResource(name, package, version); }) &&
      !m_currentResource)
    fail("unable to add resource: %s", name);
}

void NyraMapBuilder::resourceSize(int64_t size) {
  if (checkSize(size)) m_currentResource->m_size = static_cast<uint32_t>(size);
}

void NyraMapBuilder::resourceMd5(const char* hex) {
  m_currentResource->setDigest(NyraDigest::kMd5, hex);
}

void NyraMapBuilder::resourceBundle(const char* bundleName) {
  NyraBundle* bundle = m_map->findBundle(bundleName);
  if (!bundle) return fail("unknown bundle: %s", bundleName);
  m_currentResource->setBundle(bundle);
}

void NyraMapBuilder::resourceNoupdate() {
  m_currentResource->m_noupdate = true;
}

void NyraMapBuilder::resourceReadonly(bool readonly) {
  m_currentResource->m_readonly = readonly;
}

void NyraMapBuilder::resourceProcbin() {
  const std::string& name = m_currentResource->m_name;
  if (!m_procbinName.empty())
    return fail("only one 'procbin' resource is allowed: %s", m_procbinName.c_str());
  // The name passes when it contains .exe or .EXE anywhere; m_procbinName allows one procbin per
  // metamap.
  if (name.find(".exe") == std::string::npos && name.find(".EXE") == std::string::npos)
    return fail("'procbin' resource must be an executable: %s", name.c_str());
  m_procbinName = name;
}

void NyraMapBuilder::endResource() {
  const NyraResource& resource = *m_currentResource;
  // A resource may lack size and md5 only when it has a bundle that is not autoextract; a resource
  // of an autoextract bundle, or one with no bundle, must carry both.
  const bool hasSize = resource.m_size != 0;
  const bool hasMd5 = resource.hasDigest();
  if (hasSize && !hasMd5) return fail("missing 'md5' digest attribute");
  if (hasMd5 && !hasSize) return fail("missing 'size' attribute");
  // A resource taken from a plain archive is checked through its bundle.
  if (!hasSize && !(resource.m_bundle && !resource.m_bundle->autoextract))
    return fail(resource.m_bundle ? "resources in autoextract bundles require 'size' and 'md5' "
                                    "attributes"
                                  : "unbundled resources require 'size' and 'md5' attributes");
  m_currentResource = nullptr;
}

void NyraMapBuilder::startServers() {
  // A null list from the map ends the statement with a failure.
  m_currentServers = m_map->serverList();
  if (!m_currentServers) fail("unable to create servers");
}

void NyraMapBuilder::serverEntry(const char* name, const char* address) {
  guarded([&] { m_currentServers->add(name, address); });
}

void NyraMapBuilder::endServers() {
  m_currentServers = nullptr;
}

// The signature statement was found by the scan that came before.
void NyraMapBuilder::signature(const char*, const char*, const char*, size_t) {}
