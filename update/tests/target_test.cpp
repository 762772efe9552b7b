// Targets: verify by size and digest, the verify requests, the move into
// place and the refusal of names that would leave the package folder.

#include <gtest/gtest.h>

#include "update/localfiles/nyrafilecheck.h"
#include "update/tests/transfertestsupport.h"

using namespace transfertest;

namespace {

// The resource content. Cases write it, a copy with one byte changed, or a copy one byte short.
const std::string kData = "the quick brown fox jumps over the lazy dog\n";

// inTransfer picks which copy is written and checked, and afterTransfer is verify's second
// argument. code and value are the expected outcome report; afterTransfer turns 5 into 15 and -5
// into -15.
struct VerifyCase {
  const char* label;
  bool inTransfer;
  bool afterTransfer;
  const char* onDisk;  // null: no file
  const char* digest;  // null: the data's digest
  int code;
  int value;
};

// gtest prints a failing parameter through this, by its label.
void PrintTo(const VerifyCase& c, std::ostream* out) {
  *out << c.label;
}

class Verify : public PackageFixture, public testing::WithParamInterface<VerifyCase> {};

TEST_P(Verify, ChecksSizeAndDigest) {
  const VerifyCase& c = GetParam();
  // The resource is registered with kData, so its expected size and digest are those of kData
  // unless the case sets a digest.
  NyraResource* entry = resource("data\\file.bin", kData);
  // A digest given by the case replaces the computed one. An upper-case copy or an empty string
  // fails as a wrong digest, with value -8.
  if (c.digest) entry->setDigest(NyraDigest::kMd5, c.digest);
  if (c.onDisk)
    writeText(c.inTransfer ? inTransfer("data/file.bin") : inTarget("data/file.bin"), c.onDisk);
  NyraTarget* t = target(entry);

  const bool ok = t->verify(c.inTransfer, c.afterTransfer);
  EXPECT_EQ(ok, c.code > 0);
  // Only the flag of the place checked follows the result; the other place stays unverified.
  EXPECT_EQ(c.inTransfer ? t->verifiedInTransfer() : t->verifiedInTarget(), ok);
  EXPECT_EQ(c.inTransfer ? t->verifiedInTarget() : t->verifiedInTransfer(), false);
  const auto reports = m_monitor.reports();
  // The first report names the resource with code 2 and its expected size. The second carries the
  // outcome: wrong content of the right length gives -8, a short file -9 and a missing file -1.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].code, 2);
  EXPECT_EQ(reports[0].value, int(kData.size()));
  EXPECT_EQ(reports[0].name, "data\\file.bin");
  EXPECT_EQ(reports[1].code, c.code);
  EXPECT_EQ(reports[1].value, c.value);
  const std::string place = c.inTransfer ? "transfer" : "target";
  EXPECT_EQ(reports[1].text,
            (ok ? "successful verify in " : "verify failed in ") + place + " directory");
}

// Same length as kData with one byte changed, so only the digest can tell it apart.
const std::string kWrongByte = "the quick brown fox jumps over the lazy cog\n";
const std::string kShort = kData.substr(1);
// kData's digest in capitals. The CapitalDigest case expects it to fail, so the digest comparison
// is case-sensitive.
const std::string kUpper = [] {
  std::string text = md5Text(kData);
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}();

INSTANTIATE_TEST_SUITE_P(
    Target, Verify,
    testing::Values(VerifyCase{"RightFile", false, false, kData.c_str(), nullptr, 5, 0},
                    VerifyCase{"RightFileInTransfer", true, false, kData.c_str(), nullptr, 5, 0},
                    VerifyCase{"AfterTransfer", true, true, kData.c_str(), nullptr, 15, 0},
                    VerifyCase{"WrongDigest", false, false, kWrongByte.c_str(), nullptr, -5, -8},
                    VerifyCase{"OneByteShort", false, false, kShort.c_str(), nullptr, -5, -9},
                    VerifyCase{"Missing", false, false, nullptr, nullptr, -5, -1},
                    VerifyCase{"FailedAfterTransfer", true, true, kShort.c_str(), nullptr, -15, -9},
                    VerifyCase{"CapitalDigest", false, false, kData.c_str(), kUpper.c_str(), -5,
                               -8},
                    VerifyCase{"NoDigest", false, false, kData.c_str(), "", -5, -8}),
    [](const auto& info) { return std::string(info.param.label); });

// A place already marked verified gets a single code 5 report, and the missing file is not read.
TEST_F(PackageFixture, AVerifiedPlaceIsNotReadAgain) {
  NyraTarget* t = target(resource("a.txt", kData));
  t->setVerified(true, false);  // no file at all: a read would fail
  EXPECT_TRUE(t->verify(false, false));
  ASSERT_EQ(m_monitor.codes(), std::vector<int>{5});
  EXPECT_EQ(m_monitor.reports()[0].text, "already verified (in target directory)");
}

// A check that a cancel stops, while it reads or before it begins, found the
// file neither right nor wrong: not verified, and no verify failure reported.
TEST_F(PackageFixture, AVerifyStoppedByACancelIsNeitherSuccessNorFailure) {
  const std::string big(100000, 'x');
  writeText(inTarget("big.bin"), big);
  int asked = 0;
  // The callback answers false twice and then true, so the check stops partway through the 100000
  // bytes and returns kFileCheckCanceled.
  EXPECT_EQ(checkFileContent(inTarget("big.bin").c_str(), int64_t(big.size()), md5Text(big),
                             [&] { return ++asked > 2; }),
            kFileCheckCanceled);
  NyraTarget* t = target(resource("big.bin", big));
  // Raising the run's cancel counter before verify stops the check before it begins, and no report
  // follows at all.
  ++m_run->m_cancelCounter;
  EXPECT_FALSE(t->verify(false, false));
  EXPECT_FALSE(t->verifiedInTarget());
  EXPECT_EQ(m_monitor.codes(), std::vector<int>{});
}

// The target with a copy in the transfer folder is posted with command 11, the other with 10.
// inPlace then has one pending request.
TEST_F(PackageFixture, VerifyRequestsPostTheRightCommand) {
  NyraTarget* inPlace = target(resource("a.txt", kData));
  NyraTarget* fetched = target(resource("b.txt", kData));
  writeText(inTransfer("b.txt"), kData);
  EXPECT_EQ(inPlace->requestVerify(nullptr), 1);
  EXPECT_EQ(fetched->requestVerify(nullptr), 1);
  const auto posted = m_worker.take();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0], std::make_pair(10, inPlace));
  EXPECT_EQ(posted[1], std::make_pair(11, fetched));
  EXPECT_EQ(inPlace->pendingRequests(), 1);

  // Once a place is verified, a request returns 0, posts nothing, drops the pending count to 0 and
  // reports which place was already verified.
  inPlace->setVerified(true, false);
  fetched->setVerified(false, true);
  EXPECT_EQ(inPlace->requestVerify(nullptr), 0);
  EXPECT_EQ(fetched->requestVerify(nullptr), 0);
  EXPECT_EQ(inPlace->pendingRequests(), 0);
  EXPECT_TRUE(m_worker.take().empty());
  const auto reports = m_monitor.reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].text, "was already verified (in target directory)");
  EXPECT_EQ(reports[1].text, "was already verified (in transfer directory)");
}

TEST_F(PackageFixture, ARequesterHearsTheDeferral) {
  // An observer that wants status only; the request tells it about the deferral with code 1 and
  // value 1.
  struct Requester : NyraTargetObserver {
    uint32_t flags() const override { return kWantsStatus; }
    void status(const NyraStatus& s) override { heard.push_back({"", s.code, s.text, s.value}); }
    std::vector<Report> heard;
  } requester;
  NyraTarget* t = target(resource("a.txt", kData));
  EXPECT_EQ(t->requestVerify(&requester), 1);
  ASSERT_EQ(requester.heard.size(), 1u);
  EXPECT_EQ(requester.heard[0].code, 1);
  EXPECT_EQ(requester.heard[0].text, "verify deferred");
  EXPECT_EQ(requester.heard[0].value, 1);
}

// Observer whose flags are fixed at construction. fileName supplies the name a target without a
// resource builds its path from, and notify and status record what arrives.
struct Listener : NyraTargetObserver {
  explicit Listener(uint32_t wanted) : wanted(wanted) {}
  uint32_t flags() const override { return wanted; }
  const char* fileName() const override { return "named\\by.observer"; }
  void notify(int a, int b) override { notes.emplace_back(a, b); }
  void status(const NyraStatus& s) override { heard.push_back({"", s.code, s.text, s.flag}); }
  uint32_t wanted;
  std::vector<std::pair<int, int>> notes;
  std::vector<Report> heard;  // value holds the flag
};

TEST_F(PackageFixture, ABundleTargetPassesReportsToItsDependents) {
  NyraBundle* bundle = m_map->addBundle("b", "*", "1", false);
  m_map->checkUniqueName(bundle, "b.zip");
  auto* bundleTarget = static_cast<NyraBundledTarget*>(target(bundle));
  NyraTarget dependent(&m_manager, nullptr);
  Listener wantsStatus(NyraTargetObserver::kWantsStatus);
  Listener wantsNotes(NyraTargetObserver::kWantsNotifications);
  ASSERT_NE(dependent.open(&wantsStatus), nullptr);
  ASSERT_NE(dependent.open(&wantsNotes), nullptr);
  // The dependent has no resource, so its path is the observer's fileName joined under the package
  // folder, with the backslashes kept as given.
  EXPECT_STREQ(dependent.targetPath(), (m_local.string() + "/game\\named\\by.observer").c_str());
  bundleTarget->addDependent(&dependent);

  // unload reaches only the observer that wants status, with code 12 and flag 1; notify reaches
  // only the one that wants notifications.
  bundleTarget->unload();
  bundleTarget->notify(3, 4);
  ASSERT_EQ(wantsStatus.heard.size(), 1u);
  EXPECT_EQ(wantsStatus.heard[0].code, 12);
  EXPECT_EQ(wantsStatus.heard[0].text, "unload now.  This is your last warning!");
  EXPECT_EQ(wantsStatus.heard[0].value, 1);  // inside a bundle that is not extracted
  EXPECT_TRUE(wantsNotes.heard.empty());
  EXPECT_EQ(wantsNotes.notes, (std::vector<std::pair<int, int>>{{3, 4}}));
  EXPECT_TRUE(wantsStatus.notes.empty());

  // After removal, a second unload reaches no observer of the dependent.
  bundleTarget->removeDependent(&dependent);
  bundleTarget->unload("again");
  EXPECT_EQ(wantsStatus.heard.size(), 1u);
}

TEST_F(PackageFixture, AVerifyWithoutResourceIsALogicError) {
  NyraTarget orphan(&m_manager, nullptr);
  // A target built with no resource answers a verify request with -2.
  EXPECT_EQ(orphan.requestVerify(nullptr), -2);
}

// The worker's check of the damaged transfer copy fails and falls back to the copy in the package
// folder, which passes, leaving no request pending.
TEST_F(PackageFixture, ABadTransferCopyFallsBackToThePackageFolder) {
  NyraTarget* t = target(resource("a.txt", kData));
  writeText(inTransfer("a.txt"), "damaged");
  writeText(inTarget("a.txt"), kData);
  ASSERT_EQ(t->requestVerify(nullptr), 1);
  m_worker.runAll();
  EXPECT_FALSE(t->verifiedInTransfer());
  EXPECT_TRUE(t->verifiedInTarget());
  EXPECT_EQ(t->pendingRequests(), 0);
}

TEST_F(PackageFixture, AResourceInsideABundleAnswersWithTheBundle) {
  NyraBundle* bundle = m_map->addBundle("b", "*", "1", false);
  m_map->checkUniqueName(bundle, "b.zip");
  NyraResource* inner = resource("inner.txt", kData);
  // Once the resource belongs to the bundle, its request is posted against the bundle's target,
  // and the bundle's verified state answers for the resource.
  inner->setBundle(bundle);
  NyraTarget* t = target(inner);
  EXPECT_EQ(t->requestVerify(nullptr), 1);
  const auto posted = m_worker.take();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].second, bundle->target());
  bundle->target()->setVerified(true, false);
  EXPECT_TRUE(t->verifiedInTarget());
}

// existing is the file already in place, if any; moved is whether the transfer copy should replace
// it.
struct MoveCase {
  const char* label;
  const char* existing;  // null: no file in place
  bool existingReadOnly;
  bool transferReadOnly;
  bool moved;
};

void PrintTo(const MoveCase& c, std::ostream* out) {
  *out << c.label;
}

class Move : public PackageFixture, public testing::WithParamInterface<MoveCase> {};

TEST_P(Move, ReplacesOnlyWithAWritableTransferCopy) {
  const MoveCase& c = GetParam();
  NyraTarget* t = target(resource("sub\\dir\\a.txt", kData));
  writeText(inTransfer("sub/dir/a.txt"), kData);
  if (c.transferReadOnly) makeReadOnly(inTransfer("sub/dir/a.txt"));
  if (c.existing) {
    writeText(inTarget("sub/dir/a.txt"), c.existing);
    if (c.existingReadOnly) makeReadOnly(inTarget("sub/dir/a.txt"));
  }
  // A move needs a transfer copy known to be correct, so the case marks it verified first.
  t->setVerified(false, true);
  recordMove(t);
  // The command returns 1 either way; the outcome shows in the flags, the files and the last
  // report.
  EXPECT_EQ(t->handleCommand(NyraTarget::kMove), 1);

  EXPECT_EQ(t->verifiedInTarget(), c.moved);
  const Report last = m_monitor.reports().back();
  if (c.moved) {
    EXPECT_EQ(readText(inTarget("sub/dir/a.txt")), kData);
    EXPECT_FALSE(fs::exists(inTransfer("sub/dir/a.txt")));
    EXPECT_FALSE(t->verifiedInTransfer());
    EXPECT_EQ(last.code, 8);
    EXPECT_EQ(last.text, "resource moved from transfer directory and is now available");
  } else {
    EXPECT_EQ(readText(inTarget("sub/dir/a.txt")), c.existing);  // nothing lost
    EXPECT_TRUE(t->verifiedInTransfer());                        // the copy is still there
    // A refused move keeps both files, sets the access error number and reports -8 with value -13.
    EXPECT_EQ(nyraErrorNumber(), NyraError::kAccess);
    EXPECT_EQ(last.code, -8);
    EXPECT_EQ(last.value, -13);
  }
}

// A read-only file in place is still replaced; only a read-only transfer copy stops the move.
INSTANTIATE_TEST_SUITE_P(Target, Move,
                         testing::Values(MoveCase{"IntoNewFolders", nullptr, false, false, true},
                                         MoveCase{"OverAnOldFile", "old", false, false, true},
                                         MoveCase{"OverAReadOnlyFile", "old", true, false, true},
                                         MoveCase{"ReadOnlyTransferCopy", "old", false, true,
                                                  false}),
                         [](const auto& info) { return std::string(info.param.label); });

// A copy not known to be correct is never moved; the command still ends with
// a report, or the move phase that posted it would wait for ever.
TEST_F(PackageFixture, AMoveOfAnUnverifiedCopyLeavesBothFilesAndEndsTheCommand) {
  NyraTarget* t = target(resource("a.txt", kData));
  writeText(inTransfer("a.txt"), "not checked");
  writeText(inTarget("a.txt"), kData);
  // No copy was marked verified here, so the move refuses.
  t->handleCommand(NyraTarget::kMove);
  EXPECT_EQ(readText(inTarget("a.txt")), kData);
  EXPECT_EQ(readText(inTransfer("a.txt")), "not checked");
  ASSERT_EQ(m_monitor.codes(), std::vector<int>{-8});
  EXPECT_EQ(m_monitor.reports().back().value, -13);
}

TEST_F(PackageFixture, AMoveOntoAFolderFailsAndKeepsIt) {
  NyraTarget* t = target(resource("a.txt", kData));
  writeText(inTransfer("a.txt"), kData);
  // A folder holding a user file sits where the target file belongs; the move fails with -8 and
  // the folder keeps its file.
  writeText(inTarget("a.txt/keep"), "user file");
  t->setVerified(false, true);
  recordMove(t);
  t->handleCommand(NyraTarget::kMove);
  EXPECT_EQ(m_monitor.reports().back().code, -8);
  EXPECT_EQ(readText(inTarget("a.txt/keep")), "user file");
}

TEST_F(PackageFixture, NamesThatLeaveThePackageFolderGetNoPath) {
  // Parent steps, absolute paths, drive letters and a parent step that climbs past a folder all
  // get no target or transfer path. Verify then reports -1, and a move reports -8.
  for (const char* name : {"..\\outside.txt", "/etc/passwd", "C:\\boot.ini", "a\\..\\..\\b"}) {
    SCOPED_TRACE(name);
    NyraTarget* t = target(resource(name, kData));
    EXPECT_EQ(t->targetPath(), nullptr);
    EXPECT_EQ(t->transferPath(), nullptr);
    EXPECT_FALSE(t->verify(false, false));
    EXPECT_EQ(m_monitor.reports().back().value, -1);
    t->setVerified(false, true);
    t->handleCommand(NyraTarget::kMove);
    EXPECT_EQ(m_monitor.reports().back().code, -8);
  }
  // Nothing was written at outside.txt directly under the test root.
  EXPECT_FALSE(fs::exists(m_root / "outside.txt"));
}

}  // namespace
