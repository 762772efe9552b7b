#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "update/model/nyraentries.h"
#include "update/model/nyratarget.h"

class NyraBundle;

// The expected digest of a file, as the metamap writes it.
class NyraDigest : public NyraEntry {
 public:
  static constexpr int32_t kMd5 = 1;

  NyraDigest(int32_t type, std::string text)
      : NyraEntry(kDigest), m_digestType(type), m_text(std::move(text)) {}

  int32_t digestType() const { return m_digestType; }
  const std::string& text() const { return m_text; }
  void setText(std::string text) { m_text = std::move(text); }
  // The two texts without regard to case.
  bool equals(const NyraDigest& other) const;

 private:
  int32_t m_digestType;
  std::string m_text;
};

// A file of the package, named relative to the package folder.
class NyraResource : public NyraEntry {
 public:
  NyraResource() : NyraEntry(kResource) {}
  virtual bool isBundle() const { return false; }

  // Records the holding bundle and lists this resource in its contents.
  void setBundle(NyraBundle* holder);
  // Type kMd5 sets a new digest with text; any other type removes it.
  void setDigest(int32_t type, const char* text);
  // A copy of the digest text; empty when there is none.
  std::string digestText() const;
  bool hasDigest() const;

  NyraTarget* target() const {
    std::lock_guard guard(m_lock);
    return m_target.get();
  }
  void setTarget(std::unique_ptr<NyraTarget> target) {
    std::lock_guard guard(m_lock);
    m_target = std::move(target);
  }
  // Gives up the target without deleting it (a merge hands it on).
  std::unique_ptr<NyraTarget> detachTarget() {
    std::lock_guard guard(m_lock);
    return std::move(m_target);
  }
  // Tells the parties that opened the target that it goes, then drops it.
  void releaseTarget() {
    if (std::unique_ptr<NyraTarget> target = detachTarget()) target->unload();
  }
  // The target, made when there is none; a plain resource first takes back
  // an orphaned target of its name from the manager's map. Null with error
  // number 12 when memory runs out.
  NyraTarget* createTarget(NyraManager* manager);

  bool m_fromMetamap = true;  // false for the metamap's own file
  bool m_noupdate = false;
  bool m_readonly = true;
  NyraBundle* m_bundle = nullptr;
  NyraPackage* m_package = nullptr;
  std::string m_name;
  uint32_t m_size = 0;
  std::string m_version;

 protected:
  explicit NyraResource(Kind kind) : NyraEntry(kind) {}

 private:
  mutable std::recursive_mutex m_lock;  // guards the digest and the target
  std::unique_ptr<NyraDigest> m_digest;
  std::unique_ptr<NyraTarget> m_target;
};

class NyraBundle : public NyraResource {
 public:
  NyraBundle() : NyraResource(kBundle) {}
  bool isBundle() const override { return true; }

  bool autoextract = false;
  bool bootstrap = false;
  std::string fromVersion;
  int32_t group = 0;
  std::vector<NyraResource*> contents;
  std::string bundleName;  // the bundle's identifier; name is its file
  NyraMimeType* mime = nullptr;
  int32_t predecessors = 0;  // bundles leading to this one's from-version
};

// The metamap itself: the sources its nyra statement names. The file it is
// fetched as belongs to the run (NyraRun::metamapResource).
class NyraMetamapRecord : public NyraEntry {
 public:
  NyraMetamapRecord() : NyraEntry(kMetamapRecord) {}
  void addSource(NyraLocatorPlatform* link) { sources.add(link); }

  NyraSourceList sources;
};
