// Bundle sequences: patch bundles that each lead from one version of the
// package to the next, and the cheapest chain of them from the installed
// version to the one the metamap describes.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <queue>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/os/text.h"
#include "update/model/nyramap.h"
#include "update/nyramanager.h"

namespace {

constexpr const char* kSequenceMime = "application/rtpatch";
constexpr uint64_t kUnreached = std::numeric_limits<uint64_t>::max();

bool sameVersion(const std::string& a, const std::string& b) {
  return os::equalNoCase(a, b);
}

bool fail(std::string& message, const char* format, ...) __attribute__((format(printf, 2, 3)));

bool fail(std::string& message, const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  message = text;
  return false;
}

// The versions a sequence names are the nodes, each sequence bundle an edge
// from its from-version to its version. A signed metamap may hold thousands
// of bundles in one long chain, so everything below is a loop over the edges,
// never a recursion, and nothing compares every bundle with every other.
class VersionGraph {
 public:
  explicit VersionGraph(const std::vector<NyraBundle*>& sequence) : m_sequence(sequence) {
    for (const NyraBundle* bundle : sequence) {
      m_from.push_back(node(bundle->fromVersion));
      m_to.push_back(node(bundle->m_version));
    }
    m_leaving.resize(m_ids.size());
    m_arriving.resize(m_ids.size());
    for (uint32_t edge = 0; edge < sequence.size(); ++edge) {
      m_leaving[m_from[edge]].push_back(edge);  // in statement order: ties keep the first
      m_arriving[m_to[edge]].push_back(edge);
    }
  }

  size_t versionCount() const { return m_ids.size(); }
  // How many bundles lead to the version this one starts from.
  int32_t predecessors(uint32_t edge) const {
    return static_cast<int32_t>(m_arriving[m_from[edge]].size());
  }

  // The cheapest cost (sum of bundle sizes) from every version to target:
  // Dijkstra over the edges taken backwards. Sizes are not negative, so a
  // cycle of versions never makes a route cheaper and is never followed.
  void findRoutes(const std::string& target) {
    m_cost.assign(m_ids.size(), kUnreached);
    const auto found = m_ids.find(os::toLowerAscii(target));
    if (found == m_ids.end()) return;
    m_target = found->second;
    using Item = std::pair<uint64_t, uint32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    m_cost[m_target] = 0;
    open.emplace(0, m_target);
    while (!open.empty()) {
      const auto [cost, version] = open.top();
      open.pop();
      if (cost != m_cost[version]) continue;  // a cheaper way was found since
      for (const uint32_t edge : m_arriving[version]) {
        const uint64_t through = cost + m_sequence[edge]->m_size;
        uint64_t& known = m_cost[m_from[edge]];
        if (through < known) {
          known = through;
          open.emplace(through, m_from[edge]);
        }
      }
    }
  }

  // The cost of the cheapest chain that begins with this bundle.
  uint64_t chainCost(uint32_t edge) const {
    const uint64_t rest = m_cost[m_to[edge]];
    return rest == kUnreached ? kUnreached : rest + m_sequence[edge]->m_size;
  }
  bool reaches(uint32_t edge) const { return chainCost(edge) != kUnreached; }

  // The chain from this bundle: after each bundle the first successor, in
  // statement order, that lies on a cheapest route.
  std::vector<NyraBundle*> chain(uint32_t edge) const {
    std::vector<NyraBundle*> bundles;
    // Bundles of size 0 could tie around a loop; no chain is longer than the
    // number of bundles.
    while (bundles.size() < m_sequence.size()) {
      bundles.push_back(m_sequence[edge]);
      const uint32_t version = m_to[edge];
      if (version == m_target) break;
      edge = cheapestLeaving(version);
    }
    return bundles;
  }

 private:
  uint32_t node(const std::string& version) {
    return m_ids.try_emplace(os::toLowerAscii(version), uint32_t(m_ids.size())).first->second;
  }
  uint32_t cheapestLeaving(uint32_t version) const {
    for (const uint32_t edge : m_leaving[version])
      if (chainCost(edge) == m_cost[version]) return edge;
    return m_leaving[version].front();  // not reached: the version has a cost
  }

  const std::vector<NyraBundle*>& m_sequence;
  std::unordered_map<std::string, uint32_t> m_ids;  // version folded to lower case
  std::vector<uint32_t> m_from, m_to;               // per bundle
  std::vector<std::vector<uint32_t>> m_leaving, m_arriving;
  std::vector<uint64_t> m_cost;
  uint32_t m_target = 0;
};

bool checkSequenceBundle(const NyraBundle& bundle, std::string& message) {
  if (!bundle.autoextract)
    return fail(message, "Logic error: a sequence bundle is not autoextract!");
  if (sameVersion(bundle.m_version, bundle.fromVersion))
    return fail(message, "Logic error: version token - parser setup error");
  const char* type = bundle.mime ? bundle.mime->type.c_str() : "";
  if (!os::equalNoCase(type, kSequenceMime))
    return fail(message, "Unsupported sequence bundle type: %s", type);
  return true;
}

bool checkPlan(const std::vector<NyraBundle*>& plan, const std::string& installed,
               std::string& message) {
  const std::string* previous = &installed;
  for (const NyraBundle* bundle : plan) {
    if (bundle->mime != plan.front()->mime)
      return fail(message, "bundles sequence does not have uniform types");
    if (!sameVersion(bundle->fromVersion, *previous))
      return fail(message, "logic error: bundle sequence failed integrity check");
    previous = &bundle->m_version;
  }
  return true;
}

}  // namespace

bool NyraMap::checkBundleSequence(std::string& message) {
  std::lock_guard guard(m_mapLock);
  m_sequencePlan.clear();
  m_sequenceNeeded = false;
  std::vector<NyraBundle*> sequence;
  for (const auto& bundle : m_bundles) {
    if (bundle->fromVersion.empty()) continue;
    if (!checkSequenceBundle(*bundle, message)) return false;
    sequence.push_back(bundle.get());
  }
  if (sequence.empty()) return true;

  const NyraPackage* package = firstPackage();
  if (!package) return fail(message, "Missing package");
  const std::string installed = m_manager ? m_manager->packageVersion() : std::string();
  if (installed.empty()) return fail(message, "Nyra package version required for sequence update.");
  if (package->m_version.empty())
    return fail(message, "Package version required for sequence update.");
  if (sameVersion(installed, package->m_version)) return true;

  VersionGraph graph(sequence);
  if (sequence.size() + 1 < graph.versionCount())
    return fail(message, "bundle sequence error.  sequence gap(s) exist.");
  const NyraBundle* firstRoot = nullptr;
  for (uint32_t i = 0; i < sequence.size(); ++i) {
    NyraBundle* bundle = sequence[i];
    bundle->predecessors = graph.predecessors(i);
    if (bundle->predecessors != 0) continue;
    if (!firstRoot)
      firstRoot = bundle;
    else if (!sameVersion(bundle->fromVersion, firstRoot->fromVersion))
      return fail(message, "metamap error: bundle sequence error (gap?) See bundle: \"%s\"",
                  bundle->bundleName.c_str());
  }

  graph.findRoutes(package->m_version);
  for (uint32_t i = 0; i < sequence.size(); ++i)
    if (!graph.reaches(i))
      return fail(message, "no path to %s from bundle \"%s\"", package->m_version.c_str(),
                  sequence[i]->bundleName.c_str());
  const uint32_t kNone = uint32_t(sequence.size());
  uint32_t start = kNone;
  for (uint32_t i = 0; i < sequence.size(); ++i)
    if (sameVersion(sequence[i]->fromVersion, installed) &&
        (start == kNone || graph.chainCost(i) < graph.chainCost(start)))
      start = i;
  if (start == kNone)
    return fail(message, "no way to update from version %s using this metamap", installed.c_str());

  std::vector<NyraBundle*> plan = graph.chain(start);
  if (!checkPlan(plan, installed, message)) return false;
  m_sequencePlan = std::move(plan);
  m_sequenceNeeded = !m_sequencePlan.empty();
  return true;
}
