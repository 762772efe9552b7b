// Bundle sequences: patch bundles that each lead from one version of the
// package to the next, and the cheapest chain of them from the installed
// version to the one the metamap describes.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/os/text.h"
#include "update/nyramanager.h"
#include "update/nyramap.h"

namespace {

constexpr const char* kSequenceMime = "application/rtpatch";

bool sameVersion(const std::string& a, const std::string& b) {
  return os::equalNoCase(a, b);
}

bool fail(std::string& message, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Formats into a 512-byte buffer, cutting longer texts short, stores the text in message and
// returns false, so each check can fail with a single return statement.
bool fail(std::string& message, const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  message = text;
  return false;
}

// The cheapest chain from each bundle to the package version. Chains are
// searched depth first with memory; a bundle met again on the current path is
// a cycle and leads nowhere, so a metamap whose versions loop cannot make the
// search run forever.
class ChainSearch {
 public:
  explicit ChainSearch(std::string target) : m_target(std::move(target)) {}

  struct Chain {
    bool reaches = false;
    uint64_t cost = 0;
    NyraBundle* next = nullptr;  // the successor the chain goes on with
  };

  const Chain& best(NyraBundle* bundle) {
    auto found = m_chains.find(bundle);
    if (found != m_chains.end()) return found->second;
    // This entry is inserted unreached before any successor is searched, which is what stops a
    // cycle: a bundle met again on the current path finds it and counts as leading nowhere.
    // References into a std::map stay valid while the recursion inserts other bundles.
    Chain& chain = m_chains[bundle];  // stays unreached while on the path
    Chain result;
    if (sameVersion(bundle->version, m_target)) {
      result.reaches = true;
    } else {
      for (NyraBundle* successor : bundle->successors) {
        const Chain& rest = best(successor);
        if (rest.reaches && (!result.reaches || rest.cost < result.cost)) {
          result.reaches = true;
          result.cost = rest.cost;
          result.next = successor;
        }
      }
    }
    // A bundle's own size is added even when no chain reaches the target. Example: A (size 10,
    // from 1 to 2) and B (size 5, from 2 to 3), target 3: best(B) reaches at 5, and best(A)
    // reaches at 15 with next set to B.
    result.cost += bundle->size;
    chain = result;
    return chain;
  }

  std::vector<NyraBundle*> plan(NyraBundle* first) {
    std::vector<NyraBundle*> bundles;
    // Needs best(first) to have run: the next links end at the bundle whose version is the target.
    // For a bundle never searched, operator[] inserts an empty chain and the plan holds that
    // bundle alone.
    for (NyraBundle* bundle = first; bundle; bundle = m_chains[bundle].next)
      bundles.push_back(bundle);
    return bundles;
  }

 private:
  std::string m_target;
  std::map<NyraBundle*, Chain> m_chains;
};

bool checkSequenceBundle(const NyraBundle& bundle, std::string& message) {
  if (!bundle.autoextract)
    return fail(message, "Logic error: a sequence bundle is not autoextract!");
  if (sameVersion(bundle.version, bundle.fromVersion))
    return fail(message, "Logic error: version token - parser setup error");
  // A bundle without a mime is checked as an empty type and so fails the type check.
  const char* type = bundle.mime ? bundle.mime->type.c_str() : "";
  if (!os::equalNoCase(type, kSequenceMime))
    return fail(message, "Unsupported sequence bundle type: %s", type);
  return true;
}

// Each version is counted once, whether it appears as a source or as a result.
size_t distinctVersions(const std::vector<NyraBundle*>& sequence) {
  std::vector<std::string> versions;
  auto note = [&versions](const std::string& version) {
    for (const std::string& known : versions)
      if (sameVersion(known, version)) return;
    versions.push_back(version);
  };
  for (const NyraBundle* bundle : sequence) {
    note(bundle->version);
    note(bundle->fromVersion);
  }
  return versions.size();
}

void linkSuccessors(const std::vector<NyraBundle*>& sequence) {
  for (NyraBundle* bundle : sequence) {
    bundle->successors.clear();
    bundle->predecessors = 0;
  }
  // A successor is any bundle that starts where this one ends; predecessors counts the incoming
  // links, and the clearing above makes a repeated call start fresh.
  for (NyraBundle* bundle : sequence)
    for (NyraBundle* next : sequence)
      if (sameVersion(next->fromVersion, bundle->version)) {
        bundle->successors.push_back(next);
        ++next->predecessors;
      }
}

bool checkPlan(const std::vector<NyraBundle*>& plan, const std::string& installed,
               std::string& message) {
  const std::string* previous = &installed;
  for (const NyraBundle* bundle : plan) {
    // Types are compared by mime pointer, not by text.
    if (bundle->mime != plan.front()->mime)
      return fail(message, "bundles sequence does not have uniform types");
    // Each step must start from the version the previous step produced, beginning with the
    // installed version.
    if (!sameVersion(bundle->fromVersion, *previous))
      return fail(message, "logic error: bundle sequence failed integrity check");
    previous = &bundle->version;
  }
  return true;
}

}  // namespace

bool NyraMap::checkBundleSequence(std::string& message) {
  std::lock_guard guard(m_mapLock);
  // Reset first, so every failure return leaves no plan and sequenceNeeded false.
  sequencePlan.clear();
  sequenceNeeded = false;
  std::vector<NyraBundle*> sequence;
  for (const auto& bundle : m_bundles) {
    // Bundles without a from-version are not part of any sequence.
    if (bundle->fromVersion.empty()) continue;
    if (!checkSequenceBundle(*bundle, message)) return false;
    sequence.push_back(bundle.get());
  }
  if (sequence.empty()) return true;

  const NyraPackage* package = firstPackage();
  if (!package) return fail(message, "Missing package");
  const std::string installed = m_manager ? m_manager->packageVersion() : std::string();
  if (installed.empty()) return fail(message, "Nyra package version required for sequence update.");
  if (package->version.empty())
    return fail(message, "Package version required for sequence update.");
  // Already at the package version: the bundles are valid but no sequence is needed.
  if (sameVersion(installed, package->version)) return true;

  // n bundles forming one unbroken chain touch at most n+1 versions. Example: 1 to 2 and 3 to 4
  // are 2 bundles over 4 versions, more than 3, so a gap is reported.
  if (sequence.size() + 1 < distinctVersions(sequence))
    return fail(message, "bundle sequence error.  sequence gap(s) exist.");
  linkSuccessors(sequence);
  const NyraBundle* firstRoot = nullptr;
  // Bundles with no predecessor start chains, and all of them must start from the same version.
  for (const NyraBundle* bundle : sequence) {
    if (bundle->predecessors != 0) continue;
    if (!firstRoot)
      firstRoot = bundle;
    else if (!sameVersion(bundle->fromVersion, firstRoot->fromVersion))
      return fail(message, "metamap error: bundle sequence error (gap?) See bundle: \"%s\"",
                  bundle->bundleName.c_str());
  }

  ChainSearch search(package->version);
  // Every sequence bundle must reach the package version, not only those on the chain chosen
  // below.
  for (NyraBundle* bundle : sequence)
    if (!search.best(bundle).reaches)
      return fail(message, "no path to %s from bundle \"%s\"", package->version.c_str(),
                  bundle->bundleName.c_str());
  NyraBundle* start = nullptr;
  // The cheapest chain from the installed version wins; with a strict less-than, a tie keeps the
  // earlier bundle.
  for (NyraBundle* bundle : sequence)
    if (sameVersion(bundle->fromVersion, installed) &&
        (!start || search.best(bundle).cost < search.best(start).cost))
      start = bundle;
  if (!start)
    return fail(message, "no way to update from version %s using this metamap", installed.c_str());

  std::vector<NyraBundle*> plan = search.plan(start);
  if (!checkPlan(plan, installed, message)) return false;
  sequencePlan = std::move(plan);
  // start is never null here, so the plan holds at least one bundle and sequenceNeeded becomes
  // true.
  sequenceNeeded = !sequencePlan.empty();
  return true;
}
