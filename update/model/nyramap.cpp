/*
 * Builds a map's entries and keeps each one findable by its name indexes. Every add runs under the
 * map's recursive lock through guardedAdd, which turns std::bad_alloc into null with kNoMemory and
 * lets NyraEx duplicates and invalid arguments reach the caller. Each entry is owned by a vector
 * of unique_ptr, and the indexes hold its raw pointer. Room in the vector, and where needed in a
 * second index, is reserved before any insert, so the closing push_back cannot fail once an index
 * holds the pointer. Ids come from takeId in the order entries are made.
 */
#include "update/model/nyramap.h"

#include <new>

#include "platform/os/text.h"
#include "update/metamap/nyraexceptions.h"
#include "update/nyraerrors.h"
#include "update/nyramanager.h"

namespace {

// Turns null into "" so the indexes and std::string fields never see a null pointer.
const char* textOrEmpty(const char* text) {
  return text ? text : "";
}

// Compares without regard to case, so "win32" passes too; a null text counts as "" and fails.
bool isWin32(const char* text) {
  return os::equalNoCase(textOrEmpty(text), "Win32");
}

// Grows list by one slot first, so that once the entry is indexed the append
// itself cannot fail and leave the index pointing at a freed entry. The
// capacity doubles, as push_back would grow it, so adds stay linear.
template <typename T>
void reserveOne(std::vector<std::unique_ptr<T>>& list) {
  // Grows only when the vector is full: at 0/0 it reserves 16, at 16/16 it reserves 32, and below
  // capacity it does nothing.
  if (list.size() == list.capacity()) list.reserve(list.empty() ? 16 : list.size() * 2);
}

}  // namespace

NyraMap::NyraMap(NyraManager* manager) : m_manager(manager) {}

NyraMap::~NyraMap() {
  // Resources before bundles: a resource's target leaves its bundle
  // target's dependents as it goes.
  for (const auto& resource : m_resources) resource->releaseTarget();
  for (const auto& bundle : m_bundles) bundle->releaseTarget();
}

template <typename Fn>
auto NyraMap::guardedAdd(Fn add) -> decltype(add()) {
  // The lock is recursive, so an add may be called by code that already holds mapLock.
  std::lock_guard guard(m_mapLock);
  try {
    return add();
  } catch (const std::bad_alloc&) {
    setNyraErrorNumber(NyraError::kNoMemory);
    return nullptr;
  }
}

NyraMimeType* NyraMap::addMimeType(const char* type, const char* identifier) {
  return guardedAdd([&]() -> NyraMimeType* {
    const char* id = textOrEmpty(identifier);
    // A null type turns the call into a lookup by identifier, and nothing is added.
    if (!type) {
      NyraMimeType* found = m_mimeByIdentifier.find(id);
      if (!found) setNyraErrorNumber(NyraError::kInvalid);
      return found;
    }
    // Both checks run before anything is allocated or indexed, so a duplicate leaves the map
    // unchanged.
    if (m_mimeByIdentifier.find(id)) throw NyraExDupEntry(identifier);
    if (m_mimeByType.find(type)) throw NyraExDupEntry(type);
    auto entry = std::make_unique<NyraMimeType>();
    entry->identifier = id;
    entry->type = type;
    reserveOne(m_mimeTypes);
    m_mimeByType.reserveOne();  // both indexes take the entry, or neither
    m_mimeByIdentifier.insert(entry.get());
    m_mimeByType.insert(entry.get());
    // The id is taken only after both indexes accepted the entry, so a failed insert uses up no
    // id.
    entry->setId(takeId());
    m_mimeTypes.push_back(std::move(entry));
    return m_mimeTypes.back().get();
  });
}

NyraPlatform* NyraMap::addPlatform(const char* text, const char* identifier) {
  return guardedAdd([&]() -> NyraPlatform* {
    const char* id = textOrEmpty(identifier);
    if (!text) {
      NyraPlatform* found = m_platformByIdentifier.find(id);
      if (!found) setNyraErrorNumber(NyraError::kInvalid);
      return found;
    }
    // An unsupported platform gives null with an error number rather than an exception.
    if (!isWin32(text)) {
      setNyraErrorNumber(NyraError::kOutOfRange);
      return nullptr;
    }
    if (m_platformByIdentifier.find(id)) throw NyraExDupEntry(identifier);
    if (m_platformByText.find(text)) throw NyraExDupEntry(text);
    auto entry = std::make_unique<NyraPlatform>();
    entry->identifier = id;
    entry->platformText = text;
    reserveOne(m_platforms);
    m_platformByText.reserveOne();  // both indexes take the entry, or neither
    m_platformByIdentifier.insert(entry.get());
    m_platformByText.insert(entry.get());
    entry->setId(takeId());
    m_platforms.push_back(std::move(entry));
    return m_platforms.back().get();
  });
}

NyraUri* NyraMap::addUri(const char* text) {
  return guardedAdd([&]() -> NyraUri* {
    // An address already known returns its existing entry, so adding the same text twice yields
    // one entry and one id.
    if (NyraUri* found = m_uriByText.find(textOrEmpty(text))) return found;
    auto entry = std::make_unique<NyraUri>();
    // The id is taken before the parse, so an address that fails to parse still advances m_nextId.
    entry->setId(takeId());
    if (!entry->address.parse(text)) throw NyraExInvalidURI(text);
    reserveOne(m_uris);
    m_uriByText.insert(entry.get());
    m_uris.push_back(std::move(entry));
    return m_uris.back().get();
  });
}

NyraPath* NyraMap::addPath(const char* path) {
  return guardedAdd([&]() -> NyraPath* {
    // Like addUri, an existing path is returned rather than refused.
    if (NyraPath* found = m_pathByText.find(textOrEmpty(path))) return found;
    auto entry = std::make_unique<NyraPath>();
    entry->path = textOrEmpty(path);
    reserveOne(m_paths);
    m_pathByText.insert(entry.get());
    entry->setId(takeId());
    m_paths.push_back(std::move(entry));
    return m_paths.back().get();
  });
}

NyraLocator* NyraMap::addLocator(const char* name) {
  return guardedAdd([&]() -> NyraLocator* {
    // Unlike paths, a second locator of the same name throws.
    if (m_locatorByName.find(textOrEmpty(name))) throw NyraExDupEntry(name);
    auto entry = std::make_unique<NyraLocator>();
    entry->name = textOrEmpty(name);
    reserveOne(m_locators);
    m_locatorByName.insert(entry.get());
    entry->setId(takeId());
    m_locators.push_back(std::move(entry));
    return m_locators.back().get();
  });
}

NyraLocatorPlatform* NyraMap::linkLocatorPlatform(NyraPlatform* platform, NyraUri* uri,
                                                  const char* name) {
  return guardedAdd([&]() -> NyraLocatorPlatform* {
    // Only platforms and URIs that already carry an id, as the adds give them, may be linked.
    if (!platform || !platform->hasId() || !uri || !uri->hasId()) throw NyraExUninitializedObject();
    // Unnamed links, whether null or "", stay out of m_linkByName, so any number of them may
    // exist.
    const bool named = name && *name;
    if (named && m_linkByName.find(name)) throw NyraExDupEntry(name);
    auto entry = std::make_unique<NyraLocatorPlatform>();
    entry->name = textOrEmpty(name);
    entry->platform = platform;
    entry->uri = uri;
    reserveOne(m_links);
    if (named) m_linkByName.insert(entry.get());
    entry->setId(takeId());
    m_links.push_back(std::move(entry));
    return m_links.back().get();
  });
}

NyraPackage* NyraMap::addPackage(const char* name, NyraPlatform* platform, const char* version) {
  return guardedAdd([&]() -> NyraPackage* {
    // A null platform throws the same exception as a platform other than Win32.
    if (!platform || !isWin32(platform->platformText.c_str())) throw NyraExInvalidPlatform();
    if (m_packageByName.find(textOrEmpty(name))) throw NyraExDupEntry(name);
    auto entry = std::make_unique<NyraPackage>();
    entry->m_name = textOrEmpty(name);
    entry->m_platform = platform;
    entry->m_version = textOrEmpty(version);
    reserveOne(m_packages);
    m_packageByName.insert(entry.get());
    entry->setId(takeId());
    m_packages.push_back(std::move(entry));
    return m_packages.back().get();
  });
}

NyraPackage* NyraMap::packageForEntry(const char* packageName) const {
  const std::string_view name = textOrEmpty(packageName);
  // Anything but "*" must match a package name exactly as indexed; a null name looks up "".
  return name == "*" ? firstPackage() : m_packageByName.find(name);
}

bool NyraMap::namesFile(const char* name) const {
  // Resource names and bundle file names share one namespace: a name in either index is taken.
  return m_resourceByName.find(name) || m_bundleByFile.find(name);
}

NyraBundle* NyraMap::addBundle(const char* bundleName, const char* packageName, const char* version,
                               bool autoextract) {
  return guardedAdd([&]() -> NyraBundle* {
    // Only bundleName is indexed here; the bundle enters m_bundleByFile once checkUniqueName gives
    // it a file name.
    if (m_bundleByName.find(textOrEmpty(bundleName))) throw NyraExDupEntry(bundleName);
    NyraPackage* package = packageForEntry(packageName);
    if (!package) throw NyraExInvalidArg("package", packageName);
    auto entry = std::make_unique<NyraBundle>();
    entry->bundleName = textOrEmpty(bundleName);
    entry->m_package = package;
    entry->m_version = textOrEmpty(version);
    entry->autoextract = autoextract;
    reserveOne(m_bundles);
    m_bundleByName.insert(entry.get());
    entry->setId(takeId());
    m_bundles.push_back(std::move(entry));
    return m_bundles.back().get();
  });
}

NyraResource* NyraMap::addResource(const char* name, const char* packageName, const char* version) {
  return guardedAdd([&]() -> NyraResource* {
    // A resource is refused when any resource or bundle file already uses its name.
    if (namesFile(textOrEmpty(name))) throw NyraExDupEntry(name);
    NyraPackage* package = packageForEntry(packageName);
    if (!package) throw NyraExInvalidArg("unknown package", packageName);
    auto entry = std::make_unique<NyraResource>();
    entry->m_name = textOrEmpty(name);
    entry->m_package = package;
    entry->m_version = textOrEmpty(version);
    reserveOne(m_resources);
    m_resourceByName.insert(entry.get());
    entry->setId(takeId());
    m_resources.push_back(std::move(entry));
    return m_resources.back().get();
  });
}

void NyraMap::checkUniqueName(NyraBundle* bundle, const char* name) {
  std::lock_guard guard(m_mapLock);
  // This check runs before the bundle's old entry is erased, so giving a bundle the file name it
  // already has throws a duplicate.
  if (namesFile(textOrEmpty(name))) throw NyraExDupEntry(name);
  if (!bundle) throw NyraExUninitializedObject();
  std::string fileName = textOrEmpty(name);
  // Reserving before the erase keeps the later insert from failing and leaving the bundle out of
  // the index.
  m_bundleByFile.reserveOne();
  m_bundleByFile.erase(bundle);  // under its old name, if it had one
  // The name changes while the bundle is out of the index, since the index keys on m_name.
  bundle->m_name.swap(fileName);
  m_bundleByFile.insert(bundle);
}

NyraServerList* NyraMap::serverList() {
  std::lock_guard guard(m_mapLock);
  // The id is given on the first call, so its value depends on how many entries were added before
  // that call.
  if (!m_serverList.hasId()) m_serverList.setId(takeId());
  return &m_serverList;
}

NyraBundle* NyraMap::findBundle(const char* bundleName) const {
  return m_bundleByName.find(textOrEmpty(bundleName));
}

NyraLocator* NyraMap::findLocator(const char* name) const {
  return m_locatorByName.find(textOrEmpty(name));
}

NyraResource* NyraMap::findResource(const char* name) const {
  return m_resourceByName.find(textOrEmpty(name));
}

NyraPackage* NyraMap::findPackage(const char* name) const {
  const std::string_view wanted = textOrEmpty(name);
  // The manager's package name must match exactly; it then stands for the first package whatever
  // that package's own name is.
  if (m_manager && wanted == m_manager->packageName()) return firstPackage();
  return m_packageByName.find(wanted);
}

NyraPackage* NyraMap::firstPackage() const {
  // The first package is the one added first.
  return m_packages.empty() ? nullptr : m_packages.front().get();
}

void NyraMap::resetVerifies() {
  // One lock is held across both loops, so no add or merge runs between the bundle and resource
  // passes.
  std::lock_guard guard(m_mapLock);
  for (const auto& bundle : m_bundles)
    if (NyraTarget* target = bundle->target()) target->clearVerified();
  for (const auto& resource : m_resources)
    if (NyraTarget* target = resource->target()) target->clearVerified();
}
