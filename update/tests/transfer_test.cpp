// A target's fetch through the map's transfer tasks, from the first usable
// source to the verified file in place.

#include <gtest/gtest.h>

#include "update/localfiles/nyrafilestream.h"
#include "update/tests/transfertestsupport.h"

using namespace transfertest;

namespace {

// 40000 bytes of one letter, so the resource's recorded size and digest come from this content.
const std::string kData(40000, 'q');

class Fetch : public PackageFixture {};

// The first source, a missing folder, is marked unusable. The second supplies the file to the
// transfer folder, and command 1 is posted for the target.
TEST_F(Fetch, TriesTheNextSourceThenVerifiesAndMoves) {
  writeText(m_source / "maps" / "m.dat", kData);
  addSource(fileSource(m_root / "missing"));
  addSource(fileSource(m_source));
  NyraTarget* t = target(resource("maps\\m.dat", kData));

  EXPECT_TRUE(t->fetch(false));
  EXPECT_FALSE(m_run->m_transferTasks[0]->usable());
  EXPECT_EQ(readText(inTransfer("maps/m.dat")), kData);
  const auto posted = m_worker.take();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], std::make_pair(1, t));

  // kContinue runs the verify after transfer, and the move then puts the file in place. Across
  // fetch, verify and move, the reports come in the order 3, 7, 2, 15, 8.
  EXPECT_EQ(t->handleCommand(NyraTarget::kContinue), 1);  // the verify after transfer
  EXPECT_TRUE(t->verifiedInTransfer());
  recordMove(t);
  t->handleCommand(NyraTarget::kMove);
  EXPECT_EQ(readText(inTarget("maps/m.dat")), kData);
  EXPECT_EQ(m_monitor.codes(), (std::vector<int>{3, 7, 2, 15, 8}));

  // An emptied transfer folder goes; one that still holds a file stays.
  const std::string transferFolder = (m_local / "game" / "_xfer").string();
  writeText(inTransfer("left/over.txt"), "x");
  // removeTransferDirectory returns -1 and removes nothing while a file remains. It returns 0 once
  // the folder is empty, and the folder is then gone.
  EXPECT_EQ(m_manager.removeTransferDirectory(), -1);
  EXPECT_TRUE(fs::exists(inTransfer("left/over.txt")));
  fs::remove(inTransfer("left/over.txt"));
  EXPECT_EQ(m_manager.removeTransferDirectory(), 0);
  EXPECT_FALSE(fs::exists(transferFolder));
}

// kFetchMetamap creates _xfer under the package folder, and the worker then runs command 20.
TEST_F(Fetch, TheMetamapFetchCreatesTheTransferFolderAndAsksForTheLoad) {
  writeText(m_source / "pkg.mmz", kData);
  addSource(fileSource(m_source));
  NyraTarget* t = target(resource("pkg.mmz", kData));
  fs::create_directories(m_local / "game");
  EXPECT_TRUE(t->handleCommand(NyraTarget::kFetchMetamap));
  EXPECT_TRUE(fs::is_directory(m_local / "game" / "_xfer"));
  EXPECT_EQ(m_worker.runAll(), std::vector<int>{20});
}

// The fetch fails with no source at all, and again with only an unusable source. All three reports
// carry -3: the first is -1 with the exhausted text, and the last is -9.
TEST_F(Fetch, NoUsableSourceIsExhausted) {
  NyraTarget* t = target(resource("a.txt", kData));
  EXPECT_FALSE(t->fetch(false));
  addSource(fileSource(m_root / "missing"))->markUnusable();
  fs::create_directories(m_local / "game");
  EXPECT_FALSE(t->fetch(true));
  const auto reports = m_monitor.reports();
  ASSERT_EQ(reports.size(), 3u);
  for (const Report& r : reports) EXPECT_EQ(r.value, -3);
  EXPECT_EQ(reports[0].code, -1);
  EXPECT_EQ(reports[0].text, "(all URLs exhausted)");
  EXPECT_EQ(reports[2].code, -9);
}

// When every source fails, the last report is -1 with the last source's address as its text.
TEST_F(Fetch, TheLastSourceIsNamedWhenAllFail) {
  const std::string missing = fileSource(m_root / "missing");
  addSource(missing);
  NyraTarget* t = target(resource("a.txt", kData));
  EXPECT_FALSE(t->fetch(false));
  const Report last = m_monitor.reports().back();
  EXPECT_EQ(last.code, -1);
  EXPECT_EQ(last.text, missing);

  // The folder exists but the file does not: the source failed for it, and
  // nothing is left in the transfer folder.
  addSource(fileSource(m_source));
  // A source folder that exists but lacks the file gives -7 with kNoEntry and the source's
  // address, and leaves no partial file.
  EXPECT_FALSE(t->fetch(false));
  const Report failed = m_monitor.reports().back();
  EXPECT_EQ(failed.code, -7);
  EXPECT_EQ(failed.value, NyraError::kNoEntry);
  EXPECT_EQ(failed.text, fileSource(m_source));
  EXPECT_FALSE(fs::exists(inTransfer("a.txt")));
}

TEST_F(Fetch, ACanceledFetchIsTerminatedByTheUser) {
  writeText(m_source / "a.txt", kData);
  addSource(fileSource(m_source));
  NyraTarget* t = target(resource("a.txt", kData));
  // A cancel counted before the fetch ends the transfer with -7 and value -18, followed by a -9
  // report for the whole update. Nothing is left in the transfer folder.
  ++m_run->m_cancelCounter;
  EXPECT_FALSE(t->fetch(true));
  const auto reports = m_monitor.reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].code, -7);
  EXPECT_EQ(reports[0].text, "transfer terminated by user request");
  EXPECT_EQ(reports[0].value, -18);
  EXPECT_EQ(reports[1].code, -9);
  EXPECT_EQ(reports[1].text, "package update terminated by user request");
  EXPECT_FALSE(fs::exists(inTransfer("a.txt")));
}

TEST_F(Fetch, AnUnwritableTransferFolderIsALocalFileError) {
  writeText(m_source / "a.txt", kData);
  addSource(fileSource(m_source));
  // A plain file where the _xfer folder belongs, so no transfer file can be created there.
  writeText(m_local / "game" / "_xfer", "a file where the folder belongs");
  NyraTarget* t = target(resource("a.txt", kData));
  EXPECT_FALSE(t->fetch(false));
  const Report last = m_monitor.reports().back();
  EXPECT_EQ(last.code, -7);
  EXPECT_EQ(last.text, "unable to create resource in local directory (out of disk space?)");
}

// A name with a parent step fails with -7, the source is not marked unusable, and nothing lands
// beside the package folder.
TEST_F(Fetch, ANameLeavingTheRootFetchesNothing) {
  writeText(m_root / "secret.txt", kData);
  addSource(fileSource(m_source));
  NyraTarget* t = target(resource("..\\secret.txt", kData));
  EXPECT_FALSE(t->fetch(false));
  EXPECT_EQ(m_monitor.reports().back().code, -7);
  EXPECT_TRUE(m_run->m_transferTasks[0]->usable());
  EXPECT_FALSE(fs::exists(m_local / "secret.txt"));
}

// A source whose run leaves a partial file and gives a set result.
class ScriptedTask : public NyraTransferTask {
 public:
  ScriptedTask(const NyraLocatorPlatform& link, int result)
      : NyraTransferTask(link, false, false), m_result(result) {}
  const char* schemeName() const override { return "scripted"; }
  int close(u_long) override { return 0; }
  NyraFetchResult run(NyraTarget* target) override {
    NyraFileStream partial;
    target->createTransferFile(partial);
    partial.write("part", 4);
    partial.close();
    setNyraErrorNumber(28);
    return NyraFetchResult(m_result);
  }

 private:
  int m_result;
};

// result is what the task returns, value and text are the expected last report, and partialKept
// says whether the four-byte file survives.
struct ResultCase {
  const char* label;
  int result;
  int code;
  int value;
  const char* text;  // null: the source's address
  bool partialKept;
};

void PrintTo(const ResultCase& c, std::ostream* out) {
  *out << c.label;
}

class FetchResult : public PackageFixture, public testing::WithParamInterface<ResultCase> {};

TEST_P(FetchResult, EndsTheFetchWithItsReport) {
  const ResultCase& c = GetParam();
  const char* address = "ftp://updates.invalid/pkg";
  // The address is linked to the fixture's platform, and the task goes straight into the run's
  // transfer tasks.
  NyraLocatorPlatform* link = m_map->linkLocatorPlatform(m_platform, m_map->addUri(address), "");
  m_run->m_transferTasks.emplace_back(new ScriptedTask(*link, c.result));
  NyraTarget* t = target(resource("a.txt", kData));
  EXPECT_FALSE(t->fetch(false));
  const Report last = m_monitor.reports().back();
  EXPECT_EQ(last.code, -7);
  EXPECT_EQ(last.value, c.value);
  EXPECT_EQ(last.text, c.text ? c.text : address);
  EXPECT_EQ(fs::exists(inTransfer("a.txt")), c.partialKept);
}

// Results 2 and 7 pass the error number 28 through as the value, and 2 and 5 name the source's
// address. Result 3 keeps the partial file under the local-file text, and 9 is reported as a user
// termination that keeps it too.
INSTANTIATE_TEST_SUITE_P(
    Target, FetchResult,
    testing::Values(
        ResultCase{"SourceFailed", 2, -7, 28, nullptr, false},
        ResultCase{"LocalFile", 3, -7, 28,
                   "unable to create resource in local directory (out of disk space?)", true},
        ResultCase{"Unreachable", 5, -7, -3, nullptr, false},
        ResultCase{"Truncated", 6, -7, -12, "transfer incomplete or truncated", false},
        ResultCase{"SystemError", 7, -7, 28, "resource transfer failed: system error", false},
        ResultCase{"Unknown", 9, -7, -18, "transfer terminated by user request", true}),
    [](const auto& info) { return std::string(info.param.label); });

// kFetchUnreachable lets the fetch go on to the next source, which supplies the file.
TEST_F(Fetch, AnUnreachableSourceGivesWayToTheNext) {
  NyraLocatorPlatform* link =
      m_map->linkLocatorPlatform(m_platform, m_map->addUri("ftp://updates.invalid/pkg"), "");
  m_run->m_transferTasks.emplace_back(new ScriptedTask(*link, kFetchUnreachable));
  writeText(m_source / "a.txt", kData);
  addSource(fileSource(m_source));
  NyraTarget* t = target(resource("a.txt", kData));
  EXPECT_TRUE(t->fetch(false));
  EXPECT_EQ(readText(inTransfer("a.txt")), kData);
}

}  // namespace
