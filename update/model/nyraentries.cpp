/*
 * Adds entries to their lists with duplicate checks by id or by case-folded text, and keeps a
 * resource's digest under its own lock.
 */
#include "update/model/nyraentries.h"

#include "platform/os/text.h"
#include "update/metamap/nyraexceptions.h"
#include "update/model/nyraresource.h"

void NyraSourceList::add(NyraLocatorPlatform* link) {
  if (!link || !link->hasId()) throw NyraExUninitializedObject();
  // The id is inserted first, so a duplicate throws before the list grows and the list and the id
  // set stay in step.
  if (!m_ids.insert(link->id()).second) throw NyraExDupEntry(link->name.c_str());
  m_links.push_back(link);
}

void NyraPackage::addLocator(NyraLocator* locator, bool isMap) {
  if (!locator || !locator->hasId()) throw NyraExUninitializedObject();
  // One id set covers both lists, so a locator listed as a map source cannot also be listed as a
  // plain source.
  if (!m_locatorIds.insert(locator->id()).second) throw NyraExDupEntry(locator->name.c_str());
  (isMap ? m_mapLocators : m_locators).push_back(locator);
}

void NyraServerList::add(const char* name, const char* address) {
  if (!hasId()) throw NyraExUninitializedObject();
  const std::string safeName = name ? name : "";
  const std::string safeAddress = address ? address : "";
  // A NUL cannot occur inside either text, so it keeps the two apart.
  std::string key = os::toLowerAscii(safeName);
  key += '\0';
  key += os::toLowerAscii(safeAddress);
  if (m_foldedKeys.count(key)) throw NyraExDupEntry(name);
  m_pairs.push_back({safeName, safeAddress});
  // If the key cannot be stored, the pair is taken back, so the list never holds a pair that the
  // duplicate check would miss.
  try {
    m_foldedKeys.insert(std::move(key));
  } catch (...) {
    m_pairs.pop_back();
    throw;
  }
}

bool NyraDigest::equals(const NyraDigest& other) const {
  return os::equalNoCase(m_text, other.m_text);
}

void NyraResource::setBundle(NyraBundle* holder) {
  if (holder) holder->contents.push_back(this);
  m_bundle = holder;
}

void NyraResource::setDigest(int32_t type, const char* text) {
  std::unique_ptr<NyraDigest> digest;
  // Only an md5 type makes a digest; any other type clears the current one.
  if (type == NyraDigest::kMd5) digest = std::make_unique<NyraDigest>(type, text ? text : "");
  std::lock_guard guard(m_lock);
  m_digest = std::move(digest);
}

std::string NyraResource::digestText() const {
  std::lock_guard guard(m_lock);
  return m_digest ? m_digest->text() : std::string();
}

bool NyraResource::hasDigest() const {
  std::lock_guard guard(m_lock);
  return m_digest != nullptr;
}
