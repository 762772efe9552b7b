// FindFirst and FindNext: a complete listing is built up front and handed out
// record by record.
#include "gamefs/qovafind.h"

#include "gamefs/nocaseruns.h"
#include "gamefs/qovafilesystem.h"
#include "gamefs/qovafilesystemstate.h"
#include "gamefs/recursivelock.h"
#include "platform/os/find.h"
#include "platform/os/text.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

namespace {

enum class Source { Archive, Disk };

struct Candidate {
  RefString key;
  QovaFindRecord record;
  Source source;
  size_t mount;  // archives: the mount's position
};

void collectArchives(const QovaFileSystemState& state, const char* pattern, bool verifiedOnly,
                     std::vector<Candidate>& out) {
  for (size_t i = 0; i < state.mounts.size(); ++i) {
    const QovaBundle& bundle = *state.mounts[i];
    if (verifiedOnly && !state.mounts[i]->IsVerified()) continue;
    QovaFindList found;
    bundle.CollectFindData(pattern, found);
    for (auto& [key, record] : found) out.push_back({key, record, Source::Archive, i});
  }
}

void collectDisk(const std::string& pattern, std::vector<Candidate>& out) {
  os::FileFinder finder;
  os::FindRecord found;
  for (bool more = finder.findFirst(pattern, found); more; more = finder.findNext(found)) {
    if (found.name.size() >= sizeof(QovaFindRecord::name))
      continue;  // a shortened name would be a different file
    QovaFindRecord record;
    record.attrib = found.attributes;
    record.timeCreate = found.createTime;
    record.timeAccess = found.accessTime;
    record.timeWrite = found.writeTime;
    record.size = uint32_t(std::min<uint64_t>(found.size, UINT32_MAX));
    const std::string lower = os::toLowerAscii(found.name);
    std::memcpy(record.name, lower.c_str(), lower.size() + 1);
    out.push_back({RefString(record.name), record, Source::Disk, 0});
  }
}

// Whether a later candidate of the same name takes the place of the kept one:
// disk records always do; a record of the same archive replaces (a file after a
// folder); among archives only a strictly newer write time wins, so the earlier
// mount keeps ties and a file beats a folder (whose times are -1).
bool replaces(const Candidate& kept, const Candidate& later) {
  if (later.source == Source::Disk || later.mount == kept.mount) return true;
  return later.record.timeWrite > kept.record.timeWrite;
}

// Sorts once (positions, not the large records) and folds every run of equal
// names in the order collected.
QovaFindList merge(const std::vector<Candidate>& candidates) {
  QovaFindList list;
  list.reserve(candidates.size());
  const auto keyOf = [&](uint32_t i) { return candidates[i].key.c_str(); };
  std::vector<uint32_t> order;
  forEachNoCaseRun(
      candidates.size(), keyOf,
      [&](const uint32_t* first, const uint32_t* last) {
        uint32_t kept = *first;
        for (++first; first != last; ++first)
          if (replaces(candidates[kept], candidates[*first])) kept = *first;
        list.emplace_back(candidates[kept].key, candidates[kept].record);
      },
      order);
  return list;
}

QovaFindHandle* buildListing(const char* pattern, bool archivesOnly, QovaFindRecord& out) {
  RecursiveLockHolder hold(theFileSystemLock);
  const QovaFileSystemState* state = CurrentFileSystemState();
  if (!state || !pattern || !*pattern) return nullptr;
  std::vector<Candidate> candidates;
  // An archives-only listing exists because a key file is set: it shows only
  // archives whose signature checked out.
  collectArchives(*state, pattern, archivesOnly, candidates);
  if (!archivesOnly) {
    collectDisk(pattern, candidates);
    if (state->hasOverride) collectDisk(state->overridePath + pattern, candidates);
  }
  if (candidates.empty()) return nullptr;
  auto* handle = new (std::nothrow) QovaFindHandle;
  if (!handle) return nullptr;
  handle->records = merge(candidates);
  QovaFileSystem::FindNext(handle, out);
  return handle;
}

}  // namespace

QovaFindHandle* QovaFileSystem::FindFirst(const char* pattern, QovaFindRecord& out) {
  RecursiveLockHolder hold(theFileSystemLock);
  const QovaFileSystemState* state = CurrentFileSystemState();
  return buildListing(pattern, state && state->hasKeyFile, out);
}

QovaFindHandle* QovaFileSystem::FindFirstAll(const char* pattern, QovaFindRecord& out) {
  return buildListing(pattern, false, out);
}

int32_t QovaFileSystem::FindNext(QovaFindHandle* handle, QovaFindRecord& out) {
  if (!handle || handle->cursor >= handle->records.size()) return -1;
  out = handle->records[handle->cursor++].second;
  return 0;
}

int32_t QovaFileSystem::FindClose(QovaFindHandle* handle) {
  delete handle;
  return 0;
}
