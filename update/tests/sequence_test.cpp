/*
 * Parameterised tests drive NyraMap::checkBundleSequence, which picks the patch bundles that carry
 * an installed package version up to the map's package version. SetUp builds a fresh map for each
 * case: package 1.2 on one platform, with the patch and zip mime types registered. The case sets
 * the installed version on the manager and adds its patches through add. The test then compares
 * either the ordered plan in m_sequencePlan and the m_sequenceNeeded flag, or the exact message
 * written on failure. Separate tests cover a long chain checked on a minimum-size worker stack,
 * and maps with no sequence bundles at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os/thread.h"
#include "update/model/nyramap.h"
#include "update/nyramanager.h"

namespace {

// One patch bundle in a case, leading from version from to version to. The two defaulted fields
// let a case try another mime type or a bundle that is not autoextract, each of which the check
// refuses with its own message.
struct Patch {
  const char* name;
  const char* from;
  const char* to;
  // Cost compared between routes. With a at 10 and b at 20, the route through 1.1 costs 30, so a
  // direct patch of 29 wins, while a direct patch of 30 or 100 loses.
  uint32_t size;
  const char* mime = "patch";
  bool autoextract = true;
};

// A whole case: its patches, the installed version given to the manager, and either the expected
// plan in install order (empty when nothing is needed) or the exact failure text.
struct SequenceCase {
  const char* name;
  std::vector<Patch> patches;
  const char* installed;
  bool ok;
  std::vector<std::string> plan;  // bundle names, when ok
  std::string message;            // when not ok
};

// A map of package version 1.2 with the given patch bundles.
class Sequence : public testing::TestWithParam<SequenceCase> {
 protected:
  // Runs before each case, so every case starts from a package version of 1.2. add passes only the
  // short mime name, yet the zip case expects the full name registered here in its message.
  void SetUp() override {
    m_manager.setPackageName("pkg");
    NyraPlatform* platform = m_map.addPlatform("Win32", "win");
    m_map.addPackage("pkg", platform, "1.2");
    m_map.addMimeType("application/rtpatch", "patch");
    m_map.addMimeType("application/zip", "zip");
  }
  // Adds the bundle for any platform ("*") ending at patch.to, then sets its start version, size
  // and mime directly on the bundle. addMimeType gets no full name here, so it yields the type
  // registered in SetUp under that short name.
  void add(const Patch& patch) {
    NyraBundle* bundle = m_map.addBundle(patch.name, "*", patch.to, patch.autoextract);
    bundle->fromVersion = patch.from;
    bundle->m_size = patch.size;
    bundle->mime = m_map.addMimeType(nullptr, patch.mime);
  }

  // Declared before m_map, so the manager is constructed before the map that is given its address.
  NyraManager m_manager;
  NyraMap m_map{&m_manager};
};

TEST_P(Sequence, PlanOrMessage) {
  const SequenceCase& c = GetParam();
  // An empty installed version makes the check fail with the version-required message. Any other
  // value is where the search starts, and an unknown one such as 0.5 fails with no way to update.
  m_manager.setPackageVersion(c.installed);
  // A plain bundle of the package is no part of any sequence.
  m_map.addBundle("data", "*", "1.2", false);
  for (const Patch& patch : c.patches) add(patch);
  std::string message;
  // ASSERT, so a case that passes or fails the wrong way stops here and prints the message the
  // check produced.
  ASSERT_EQ(m_map.checkBundleSequence(message), c.ok) << message;
  if (!c.ok) {
    EXPECT_EQ(message, c.message);
    return;
  }
  std::vector<std::string> plan;
  for (const NyraBundle* bundle : m_map.m_sequencePlan) plan.push_back(bundle->bundleName);
  EXPECT_EQ(plan, c.plan);
  // m_sequenceNeeded is atomic and read with load(). It must be true exactly when the plan is
  // non-empty, and installed_is_current expects it false.
  EXPECT_EQ(m_map.m_sequenceNeeded.load(), !c.plan.empty());
}

// Shared patches that chain 1.0 to 1.1 to 1.2 at a total size of 30.
const Patch k10to11{"a", "1.0", "1.1", 10};
const Patch k11to12{"b", "1.1", "1.2", 20};

// The order bundles are added in does not set the plan: two_steps_in_order adds b before a yet
// expects a then b. A tie of 30 against 30 goes to the route through 1.1, and version_case_ignored
// shows that r2 and R2 match.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sequence,
    testing::Values(
        SequenceCase{"two_steps_in_order", {k11to12, k10to11}, "1.0", true, {"a", "b"}, ""},
        SequenceCase{"installed_is_current", {k10to11, k11to12}, "1.2", true, {}, ""},
        SequenceCase{"version_case_ignored",
                     {{"a", "r1", "r2", 1}, {"b", "R2", "1.2", 1}},
                     "R1",
                     true,
                     {"a", "b"},
                     ""},
        SequenceCase{"cheaper_route_through_1_1",
                     {{"direct", "1.0", "1.2", 100}, k10to11, k11to12},
                     "1.0",
                     true,
                     {"a", "b"},
                     ""},
        SequenceCase{"cheaper_direct_route",
                     {k10to11, k11to12, {"direct", "1.0", "1.2", 29}},
                     "1.0",
                     true,
                     {"direct"},
                     ""},
        SequenceCase{"equal_cost_keeps_the_first",
                     {k10to11, k11to12, {"direct", "1.0", "1.2", 30}},
                     "1.0",
                     true,
                     {"a", "b"},
                     ""},
        SequenceCase{"zip_refused",
                     {{"a", "1.0", "1.1", 1, "zip"}},
                     "1.0",
                     false,
                     {},
                     "Unsupported sequence bundle type: application/zip"},
        SequenceCase{"not_autoextract",
                     {{"a", "1.0", "1.1", 1, "patch", false}},
                     "1.0",
                     false,
                     {},
                     "Logic error: a sequence bundle is not autoextract!"},
        SequenceCase{"no_installed_version",
                     {k10to11, k11to12},
                     "",
                     false,
                     {},
                     "Nyra package version required for sequence update."},
        SequenceCase{"gap",
                     {k10to11, {"c", "1.15", "1.2", 1}},
                     "1.0",
                     false,
                     {},
                     "bundle sequence error.  sequence gap(s) exist."},
        SequenceCase{"two_starts",
                     {k10to11, k11to12, {"c", "0.9", "1.2", 1}, {"d", "0.8", "1.1", 1}},
                     "1.0",
                     false,
                     {},
                     "metamap error: bundle sequence error (gap?) See bundle: \"c\""},
        SequenceCase{"dead_end",
                     {k10to11, {"c", "1.1", "1.3", 1}, {"d", "1.0", "1.2", 1}},
                     "1.0",
                     false,
                     {},
                     "no path to 1.2 from bundle \"a\""},
        SequenceCase{"unknown_installed_version",
                     {k10to11, k11to12},
                     "0.5",
                     false,
                     {},
                     "no way to update from version 0.5 using this metamap"},
        // Versions that lead back to themselves end the search, not the
        // process.
        SequenceCase{"cycle",
                     {{"a", "1.0", "1.1", 1}, {"b", "1.1", "1.0", 1}},
                     "1.0",
                     false,
                     {},
                     "no path to 1.2 from bundle \"a\""},
        // A way back to an older version is a detour, never part of the plan;
        // the bundle that leads back still reaches the package version.
        SequenceCase{"cycle_with_a_way_out",
                     {{"a", "1.0", "1.1", 1}, {"b", "1.1", "1.0", 1}, {"c", "1.1", "1.2", 5}},
                     "1.0",
                     true,
                     {"a", "c"},
                     ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Thousands of patches, each from the previous version: the plan is found on
// a worker-sized stack, and the search does not compare every bundle with
// every other (a quadratic pass would take minutes at this size).
TEST(SequenceLong, ChainOfManyPatchesOnASmallStack) {
  constexpr int kPatches = 30000;
  NyraManager manager;
  manager.setPackageName("pkg");
  manager.setPackageVersion("v0");
  NyraMap map(&manager);
  NyraPlatform* platform = map.addPlatform("Win32", "win");
  map.addPackage("pkg", platform, ("v" + std::to_string(kPatches)).c_str());
  NyraMimeType* patch = map.addMimeType("application/rtpatch", "patch");
  // Statement order is the reverse of the chain, and every version also has
  // a dearer direct patch to the one after next.
  for (int i = kPatches; i-- > 0;) {
    const std::string from = "v" + std::to_string(i);
    for (int step : {1, 2}) {
      // i runs from 29999 down to 0. Only i = 29999 skips its two-step patch, since 29999 + 2
      // exceeds 30000, which gives 59999 bundles.
      if (i + step > kPatches) continue;
      NyraBundle* bundle = map.addBundle((from + "_" + std::to_string(step)).c_str(), "*",
                                         ("v" + std::to_string(i + step)).c_str(), true);
      bundle->fromVersion = from;
      // A two-step patch costs 25 against 20 for the two one-step patches it skips. The cheapest
      // plan is therefore the 30000 bundles vN_1 in order, which the final loop checks.
      bundle->m_size = step == 1 ? 10 : 25;
      bundle->mime = patch;
    }
  }
  bool ok = false;
  std::string message;
  os::Thread worker;
  // The check runs on a thread with os::kMinimumStackSize. ok and message are captured by
  // reference and read only after join.
  ASSERT_TRUE(worker.start([&] { ok = map.checkBundleSequence(message); }, os::kMinimumStackSize));
  worker.join();
  ASSERT_TRUE(ok) << message;
  ASSERT_EQ(map.m_sequencePlan.size(), size_t(kPatches));
  for (int i = 0; i < kPatches; ++i)
    ASSERT_EQ(map.m_sequencePlan[size_t(i)]->bundleName, "v" + std::to_string(i) + "_1");
}

// An empty map passes. So does a map whose only bundle is a plain one at the package version; that
// check also clears a plan left from before and leaves m_sequenceNeeded false.
TEST(SequenceEmpty, NoBundlesOrNoSequenceBundlesNeedNothing) {
  NyraManager manager;
  NyraMap map(&manager);
  std::string message;
  EXPECT_TRUE(map.checkBundleSequence(message));
  NyraPlatform* platform = map.addPlatform("Win32", "win");
  map.addPackage("pkg", platform, "1.2");
  map.addBundle("data", "*", "1.2", true);
  // A stale entry put in by hand, so the next check is seen to empty the plan rather than leave it
  // as found.
  map.m_sequencePlan.push_back(map.findBundle("data"));
  EXPECT_TRUE(map.checkBundleSequence(message));
  EXPECT_TRUE(map.m_sequencePlan.empty());
  EXPECT_FALSE(map.m_sequenceNeeded.load());
}

}  // namespace
