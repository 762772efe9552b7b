#pragma once

// The entries of a loaded metamap. Each has a kind tag and a map-wide id
// (-1 until the map adds it); the ids are what the duplicate checks of
// sources and locators compare. The map owns every entry; the pointers
// between entries never own.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "update/transfer/nyraaddress.h"

class NyraEntry {
 public:
  enum Kind : uint8_t {
    kLocatorPlatform = 1,
    kLocator = 2,
    kMimeType = 3,
    kPath = 4,
    kUri = 5,
    kPlatform = 7,
    kPackage = 8,
    kResource = 9,
    kBundle = 10,
    kDigest = 11,
    kMetamapRecord = 12,
    kServerList = 13,
  };

  explicit NyraEntry(Kind kind) : m_kind(kind) {}
  NyraEntry(const NyraEntry&) = delete;
  NyraEntry& operator=(const NyraEntry&) = delete;
  virtual ~NyraEntry() = default;

  Kind kind() const { return Kind(m_kind); }
  int32_t id() const { return m_id; }
  bool hasId() const { return m_id != -1; }
  void setId(int32_t id) { m_id = id; }

 private:
  uint8_t m_kind;
  int32_t m_id = -1;
};

class NyraMimeType : public NyraEntry {
 public:
  NyraMimeType() : NyraEntry(kMimeType) {}
  std::string identifier;
  std::string type;  // "application/zip", "application/rtpatch", ...
};

class NyraPath : public NyraEntry {
 public:
  NyraPath() : NyraEntry(kPath) {}
  std::string path;
};

class NyraUri : public NyraEntry {
 public:
  NyraUri() : NyraEntry(kUri) {}
  NyraAddress address;
};

class NyraPlatform : public NyraEntry {
 public:
  NyraPlatform() : NyraEntry(kPlatform) {}
  std::string identifier;
  std::string platformText;  // "Win32" in some spelling
};

// One source of a locator or of the metamap: a platform and an address.
class NyraLocatorPlatform : public NyraEntry {
 public:
  NyraLocatorPlatform() : NyraEntry(kLocatorPlatform) {}
  std::string name;  // may be empty
  NyraPlatform* platform = nullptr;
  NyraUri* uri = nullptr;
};

// The sources of a locator, a resource or the metamap record in the order they
// were added. Their ids are indexed: a metamap comes from outside and may list
// a great many sources, and its load must stay linear before its signature is
// even checked.
class NyraSourceList {
 public:
  // Throws NyraExUninitializedObject for a link the map has not added and
  // NyraExDupEntry for one already listed.
  void add(NyraLocatorPlatform* link);

  bool empty() const { return m_links.empty(); }
  size_t size() const { return m_links.size(); }
  auto begin() const { return m_links.begin(); }
  auto end() const { return m_links.end(); }

 private:
  std::vector<NyraLocatorPlatform*> m_links;
  std::unordered_set<int32_t> m_ids;
};

class NyraLocator : public NyraEntry {
 public:
  NyraLocator() : NyraEntry(kLocator) {}
  void addSource(NyraLocatorPlatform* link) { sources.add(link); }

  std::string name;
  NyraSourceList sources;
};

class NyraPackage : public NyraEntry {
 public:
  NyraPackage() : NyraEntry(kPackage) {}
  // Lists a locator as a source (or, isMap, a source of the metamap only);
  // throws NyraExUninitializedObject or NyraExDupEntry.
  void addLocator(NyraLocator* locator, bool isMap);

  std::string m_attention;
  std::string m_developer;
  std::vector<NyraLocator*> m_locators;
  std::vector<NyraLocator*> m_mapLocators;
  NyraUri* m_developerUrl = nullptr;
  NyraPlatform* m_platform = nullptr;
  NyraPath* m_rootPath = nullptr;
  NyraUri* m_siteUrl = nullptr;
  NyraPath* m_sourcePath = nullptr;
  NyraUri* m_supportUrl = nullptr;
  std::string m_mailto;
  std::string m_name;
  std::string m_product;
  std::string m_version;

 private:
  std::unordered_set<int32_t> m_locatorIds;  // of both lists
};

// The (server name, address) pairs that rank sources by preference.
class NyraServerList : public NyraEntry {
 public:
  struct Pair {
    std::string name;
    std::string address;
  };

  NyraServerList() : NyraEntry(kServerList) {}
  // Throws NyraExUninitializedObject before the map gave the list an id and
  // NyraExDupEntry (name) for a pair already present in any case.
  void add(const char* name, const char* address);

  const std::vector<Pair>& pairs() const { return m_pairs; }

 private:
  std::vector<Pair> m_pairs;
  std::unordered_set<std::string> m_foldedKeys;  // for the duplicate check
};
