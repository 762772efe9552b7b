// Merging a map into the one that replaces it: targets with their open
// requesters and verification results pass to the entries of the same name,
// and targets whose resource vanished wait as orphans until a resource of
// their name appears again.

#include <new>

#include "platform/os/text.h"
#include "update/model/nyramap.h"
#include "update/model/nyrarun.h"
#include "update/nyraerrors.h"
#include "update/nyrahostreports.h"
#include "update/nyramanager.h"

namespace {

// A file found correct stays correct only when both maps describe the very
// same content.
bool sameContent(const NyraResource& a, const NyraResource& b) {
  return a.hasDigest() && b.hasDigest() && a.m_size != 0 && a.m_size == b.m_size &&
         os::equalNoCase(a.digestText(), b.digestText());
}

void passOn(std::unique_ptr<NyraTarget> target, const NyraResource& from, NyraResource& to) {
  if (!sameContent(from, to)) target->clearVerified();
  target->setEntry(&to);
  to.setTarget(std::move(target));
}

// A report about a target that leaves its entry: the target's requesters
// hear it now, the host once the loading has let go of the locks.
void reportObsolete(NyraTarget& target, const char* text, NyraHostReports& reports) {
  NyraStatus status;
  status.code = 14;
  status.text = text;
  target.statusSink(&status);
  reports.add(target.entry() ? target.entry()->m_name.c_str() : "", status);
}

void sendStatus(NyraTarget& target, int code, const char* text) {
  NyraStatus status;
  status.code = code;
  status.text = text;
  target.statusSink(&status);
}

}  // namespace

NyraTarget* NyraResource::createTarget(NyraManager* manager) {
  if (NyraTarget* existing = target()) return existing;
  if (!isBundle() && manager)
    if (const std::shared_ptr<NyraMap> map = manager->map())
      if (NyraTarget* adopted = map->adoptOrphan(this)) return adopted;
  return ensureTarget(manager, this);
}

void NyraMap::addOrphan(std::unique_ptr<NyraTarget> target) {
  // The stand-in keeps the name the target was opened under; it belongs to
  // no package and no bundle of either map.
  auto standIn = std::make_unique<NyraResource>();
  standIn->m_name = target->entry() ? target->entry()->m_name : std::string();
  target->setEntry(standIn.get());
  standIn->setTarget(std::move(target));
  std::lock_guard guard(m_mapLock);
  m_orphans.push_back(std::move(standIn));
}

std::vector<NyraTarget*> NyraMap::orphans() {
  std::lock_guard guard(m_mapLock);
  std::vector<NyraTarget*> targets;
  for (const auto& standIn : m_orphans) targets.push_back(standIn->target());
  return targets;
}

NyraTarget* NyraMap::adoptOrphan(NyraResource* resource) {
  if (!resource) return nullptr;
  std::unique_ptr<NyraTarget> target;
  {
    std::lock_guard guard(m_mapLock);
    for (auto orphan = m_orphans.begin(); orphan != m_orphans.end(); ++orphan)
      if (os::equalNoCase((*orphan)->m_name, resource->m_name)) {
        target = (*orphan)->detachTarget();
        target->setEntry(resource);  // while the stand-in still exists
        m_orphans.erase(orphan);
        break;
      }
    if (!target) return nullptr;
    resource->setTarget(std::move(target));
  }
  NyraTarget* adopted = resource->target();
  sendStatus(*adopted, 12, "resource no longer orphaned - unload now");
  sendStatus(*adopted, 13, "reopen of un-orphaned resource is ok");
  return adopted;
}

void NyraMap::mergeResources(NyraMap& newMap, NyraHostReports& reports) {
  for (const auto& resource : m_resources) {
    std::unique_ptr<NyraTarget> target = resource->detachTarget();
    if (!target) continue;
    if (NyraResource* same = newMap.findResource(resource->m_name.c_str())) {
      passOn(std::move(target), *resource, *same);
    } else if (newMap.findBundle(resource->m_name.c_str())) {
      target->unload("resource redefined as a bundle in new map");
      target.reset();  // leaves its old bundle's dependents as it goes
    } else {
      reportObsolete(*target, "resource is obsolete in new metamap", reports);
      newMap.addOrphan(std::move(target));
    }
  }
}

void NyraMap::mergeBundles(NyraMap& newMap, NyraHostReports& reports) {
  for (const auto& bundle : m_bundles) {
    std::unique_ptr<NyraTarget> target = bundle->detachTarget();
    if (!target) continue;
    if (NyraBundle* same = newMap.findBundle(bundle->bundleName.c_str())) {
      passOn(std::move(target), *bundle, *same);
      continue;
    }
    if (target->hasOpenRequests())
      reportObsolete(*target, "bundle is obsolete in new metamap", reports);
    target->unload(newMap.findResource(bundle->bundleName.c_str())
                       ? "bundle redefined as a resource in new map"
                       : nullptr);
  }
}

void NyraMap::mergeOrphans(NyraMap& newMap) {
  std::vector<std::unique_ptr<NyraResource>> orphans;
  {
    std::lock_guard guard(m_mapLock);
    orphans.swap(m_orphans);
  }
  for (const auto& standIn : orphans) {
    std::unique_ptr<NyraTarget> target = standIn->detachTarget();
    if (!target || !target->hasOpenRequests()) continue;
    NyraResource* same = newMap.findResource(standIn->m_name.c_str());
    // A resource that already has a target of its own keeps it: replacing
    // it would drop the requests open on that one.
    if (same && !same->target()) {
      target->clearVerified();
      target->setEntry(same);
      same->setTarget(std::move(target));
    } else if (same || !newMap.findBundle(standIn->m_name.c_str())) {
      newMap.addOrphan(std::move(target));
    } else {
      target->unload("resource redefined as a bundle in new map");
    }
  }
}

int NyraMap::merge(NyraMap& newMap, NyraHostReports& reports) {
  std::lock_guard guard(m_mapLock);
  mergeResources(newMap, reports);
  mergeBundles(newMap, reports);
  mergeOrphans(newMap);
  return 1;
}
