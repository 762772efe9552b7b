#include "gamefs/qovamountindex.h"

#include "gamefs/qovabundle.h"
#include "gamefs/qovanameindex.h"
#include "platform/os/text.h"

#include <algorithm>
#include <utility>

namespace {

// Calls visit(folded path, entry) for every path by which the archive's own lookup
// finds an entry: where several names in a folder are equal without regard to
// case, only the first is reachable, and so is only the first of such folders.
template <typename Visit>
void forEachPath(const QovaBundle& bundle, Visit visit) {
  std::vector<std::pair<const QovaFolder*, std::string>> pending{{&bundle.Root(), std::string()}};
  std::string path;
  while (!pending.empty()) {
    const auto [folder, prefix] = std::move(pending.back());
    pending.pop_back();
    for (const QovaEntry& entry : folder->files) {
      path = prefix;
      path += entry.name;
      if (path.size() > QovaPathKey::kMaxPathLength) continue;
      os::lowerAsciiInPlace(path);
      if (bundle.FindEntry(QovaPathKey(path)) == &entry) visit(std::string_view(path), entry);
    }
    // A folder whose path leaves no room for a name holds nothing reachable.
    for (const QovaFolder& sub : folder->folders)
      if (prefix.size() + sub.name.size() + 2 <= QovaPathKey::kMaxPathLength)
        pending.emplace_back(&sub, prefix + std::string(sub.name) + '\\');
  }
}

}  // namespace

void QovaMountIndex::Add(QovaBundle& bundle) {
  const QovaMountHit hit{&bundle, nullptr, 0, bundle.IsVerified()};
  forEachPath(bundle, [&](std::string_view path, const QovaEntry& entry) {
    auto at = m_paths.find(path);
    if (at == m_paths.end()) at = m_paths.emplace(std::string(path), 0).first;
    at->second.push_back(hit);
    at->second.back().entry = &entry;
    at->second.back().writeTime = entry.writeTime;
  });
}

void QovaMountIndex::Remove(const QovaBundle& bundle) {
  forEachPath(bundle, [&](std::string_view path, const QovaEntry&) {
    const auto at = m_paths.find(path);
    if (at == m_paths.end()) return;
    std::erase_if(at->second, [&](const QovaMountHit& hit) { return hit.bundle == &bundle; });
    if (at->second.empty()) m_paths.erase(at);
  });
}

std::span<const QovaMountHit> QovaMountIndex::Find(std::string_view path) const {
  if (path.size() > QovaPathKey::kMaxPathLength) return {};
  char folded[QovaPathKey::kMaxPathLength];
  for (size_t i = 0; i < path.size(); ++i) folded[i] = os::asciiLower(path[i]);
  const auto at = m_paths.find(std::string_view(folded, path.size()));
  return at == m_paths.end() ? std::span<const QovaMountHit>() : at->second;
}
