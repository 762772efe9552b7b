/*
 * Tests loading a freshly fetched metamap over one already loaded. An entry whose name matches in
 * any case keeps its target, and the target stays verified only when the entry's digest is
 * unchanged. An entry that vanishes becomes an orphan if a watcher has it open, and is dropped
 * otherwise. An entry that changes kind tells its watcher and starts again without a target. A
 * tampered archive, a damaged archive or another package's archive is refused, and the old map and
 * the local file remain. The fixture loads a local map with four entries, makes their targets
 * verified, opens gone.txt with a watcher and queues the run's commands on a worker.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "update/nyraerrors.h"
#include "update/nyraresult.h"
#include "update/tests/mapload_support.h"

namespace {

using namespace maploadtest;

// Size and md5 come from the data, so an entry's digest changes exactly when its data does.
std::string resourceLine(const std::string& name, const std::string& data) {
  return "resource " + name + " { size " + std::to_string(data.size()) + ", md5 " + md5Text(data) +
         " }\n";
}

// The same bundle statement is used in both maps, so the bundle's target carries over still
// verified.
const std::string kBundle = "bundle data[1.2] { mime zip, name data.zip, size 3, md5 " +
                            md5Text("zip") + ", autoextract }\n";

// A local metamap with targets made and verified, and a file source from
// which the run fetches the next metamap.
class Merge : public MetamapFolder {
 protected:
  void SetUp() override {
    MetamapFolder::SetUp();
    writeLocal(metamapText(resourceLine("keep.txt", "keep") + resourceLine("change.txt", "old1") +
                           resourceLine("gone.txt", "gone") + kBundle));
    ASSERT_EQ(m_manager.ensureMap(), kNyraOk) << nyraErrorNumber();
    m_first = m_manager.map();
    for (const char* name : {"keep.txt", "change.txt", "gone.txt"})
      m_targets.push_back(verifiedTarget(m_first->findResource(name)));
    m_targets.push_back(verifiedTarget(m_first->findBundle("data")));
    // Opening gone.txt's target with a watcher gives it a requester, and that requester keeps it
    // as an orphan when a fetched map drops the entry.
    ASSERT_NE(m_targets[2]->open(&m_goneWatcher), nullptr);
    // Commands go to m_worker instead of running, so a test can check what was queued by calling
    // runAll.
    m_manager.run().useCommandSink(&m_worker);
  }
  void TearDown() override {
    m_manager.run().useCommandSink(nullptr);
    // The maps tell the watchers that their targets go; both must still be here.
    m_first.reset();
    // Fixture members are destroyed only after TearDown returns, so the watchers outlive both maps
    // dropped here.
    m_manager.exchangeMap(nullptr);
  }
  NyraTarget* verifiedTarget(NyraResource* resource) {
    NyraTarget* target = resource->createTarget(&m_manager);
    target->setVerified(true, false);
    return target;
  }
  // Copies the metamap from the file source into the transfer folder as a
  // run does, then loads it.
  int fetchAndLoad(const std::string& text) {
    fetch(text);
    // The true argument loads the archive placed under _xfer, which is the fetched form these
    // tests exercise.
    return m_manager.loadMetamap(true);
  }
  void fetch(const std::string& text) {
    // The signed archive is written to the file source, and the metamap target later copies it
    // into _xfer.
    writeText(m_source / "nyrademo.mmz", signedArchive(text));
    const std::shared_ptr<NyraMap> map = m_manager.map();
    // addPlatform with null text looks up the existing "win" platform. It is linked to a file URI
    // for the source folder, which gives the transfer task a source to fetch from.
    NyraLocatorPlatform* link =
        map->linkLocatorPlatform(map->addPlatform(nullptr, "win"),
                                 map->addUri(("file://\"" + m_source.string() + "\"").c_str()), "");
    NyraRun& run = m_manager.run();
    {
      // The list is changed while the run's task lock is held.
      std::lock_guard guard(run.taskLock());
      run.m_transferTasks.emplace_back(createTransferTask(link, false, false));
    }
    // The transfer folder is created before the fetch writes into it.
    m_manager.createTransferDirectory();
    EXPECT_TRUE(run.metamapTarget()->fetch(false));
  }

  std::shared_ptr<NyraMap> m_first;
  std::vector<NyraTarget*> m_targets;  // keep, change, gone, data
  StatusRecorder m_goneWatcher;
  transfertest::QueueWorker m_worker;
};

TEST_F(Merge, FetchedMetamapCarriesTargetsAndVerificationOver) {
  const std::string next =
      metamapText(resourceLine("KEEP.TXT", "keep") + resourceLine("change.txt", "new1") +
                  resourceLine("new.txt", "new") + kBundle);
  // KEEP.TXT differs from keep.txt only in case and keeps its data. change.txt gets new data and
  // so a new md5. new.txt is added, and gone.txt is dropped.
  ASSERT_EQ(fetchAndLoad(next), kNyraOk) << nyraErrorNumber();
  const std::shared_ptr<NyraMap> map = m_manager.map();
  ASSERT_NE(map->findResource("new.txt"), nullptr);
  // The attention text reads "news" only after a fetched load; the local load left it empty.
  EXPECT_EQ(map->firstPackage()->m_attention, "news");

  EXPECT_EQ(map->findResource("keep.txt")->target(), m_targets[0]);
  EXPECT_EQ(m_targets[0]->entry(), map->findResource("keep.txt"));
  EXPECT_TRUE(m_targets[0]->verifiedInTarget());
  EXPECT_EQ(map->findResource("change.txt")->target(), m_targets[1]);
  // change.txt keeps the same target object, but its verification is cleared because its md5
  // changed.
  EXPECT_FALSE(m_targets[1]->verifiedInTarget());
  EXPECT_EQ(map->findBundle("data")->target(), m_targets[3]);
  EXPECT_TRUE(m_targets[3]->verifiedInTarget());
  // An entry that is new in the fetched map starts without a target.
  EXPECT_EQ(map->findResource("new.txt")->target(), nullptr);

  // The vanished resource's target waits, with its requester, as an orphan.
  EXPECT_EQ(map->orphans(), std::vector<NyraTarget*>{m_targets[2]});
  // The watcher of gone.txt receives exactly one status, code 14.
  EXPECT_EQ(m_goneWatcher.codes, std::vector<int>{14});
  EXPECT_EQ(m_goneWatcher.texts.back(), "resource is obsolete in new metamap");

  // The fetched file waits for the run's end to replace the local one.
  EXPECT_NE(readText(m_local / "nyrademo.mmz"), readText(m_source / "nyrademo.mmz"));
  EXPECT_TRUE(fs::exists(m_local / "_xfer" / "nyrademo.mmz"));
  ASSERT_NE(m_manager.run().metamapTarget(), nullptr);
  EXPECT_EQ(m_manager.run().metamapTarget()->targetPath(), m_local.string() + "/nyrademo.mmz");
  // The old map is still whole for whoever held it during the load.
  EXPECT_NE(m_first, map);
  EXPECT_NE(m_first->findResource("keep.txt"), nullptr);
  // The old map's entry still exists, but its target has moved to the new map.
  EXPECT_EQ(m_first->findResource("keep.txt")->target(), nullptr);
}

// The fetched form runs on a worker thread while the host keeps asking the
// manager and cancelling: the old map is replaced under them, and whoever
// still reads it holds it (meant for the sanitizers too).
TEST_F(Merge, FetchedLoadOnAWorkerThreadWhileTheHostAsksAndCancels) {
  // -1 marks the worker as still running, and the host loop spins until the thread stores
  // loadMetamap's result.
  std::atomic<int> result{-1};
  fetch(metamapText(resourceLine("keep.txt", "keep")));
  std::thread run([&] { result = m_manager.loadMetamap(true); });
  std::string seen;
  char path[260];
  // Each pass calls attention, cancel, makeLocalPath and a lookup while the worker swaps the map.
  // The cancels do not stop this load, which still has to return kNyraOk.
  while (result == -1) {
    seen = m_manager.attention();
    m_manager.cancel();
    m_manager.makeLocalPath("keep.txt", path, sizeof path, false);
    // Holding the shared_ptr keeps the map being read alive even if the worker replaces it during
    // the lookup.
    if (const std::shared_ptr<NyraMap> held = m_manager.map()) held->findResource("keep.txt");
  }
  run.join();
  EXPECT_EQ(result, kNyraOk);
  EXPECT_EQ(m_manager.attention(), "news");
  EXPECT_EQ(m_manager.map()->findResource("keep.txt")->target(), m_targets[0]);
}

TEST_F(Merge, OrphanReturnsWhenItsResourceComesBack) {
  // The first fetch keeps only keep.txt. gone.txt, which has a watcher, becomes an orphan, and
  // change.txt, which has none, is dropped.
  ASSERT_EQ(fetchAndLoad(metamapText(resourceLine("keep.txt", "keep"))), kNyraOk);
  ASSERT_EQ(fetchAndLoad(metamapText(resourceLine("GONE.txt", "gone"))), kNyraOk);
  const std::shared_ptr<NyraMap> map = m_manager.map();
  // The orphan returns to the entry named "GONE.txt" because names match in any case. It comes
  // back unverified.
  EXPECT_EQ(map->findResource("gone.txt")->target(), m_targets[2]);
  EXPECT_FALSE(m_targets[2]->verifiedInTarget());
  // keep.txt vanished in turn; change.txt had no requester and is gone.
  EXPECT_EQ(map->orphans(), std::vector<NyraTarget*>{m_targets[0]});
}

TEST_F(Merge, AdoptedOrphanHearsItMayReopen) {
  // An empty body makes every entry vanish, and gone.txt is the only one left as an orphan.
  ASSERT_EQ(fetchAndLoad(metamapText("")), kNyraOk);
  // A resource made by hand outside any map, with its name in mixed case.
  NyraResource again;
  again.m_name = "Gone.Txt";
  EXPECT_EQ(m_manager.map()->adoptOrphan(&again), m_targets[2]);
  EXPECT_EQ(again.target(), m_targets[2]);
  EXPECT_EQ(m_targets[2]->entry(), &again);
  // Vanishing sent status 14, and adoption adds 12 and then 13, whose text is checked below.
  EXPECT_EQ(m_goneWatcher.codes, (std::vector<int>{14, 12, 13}));
  EXPECT_EQ(m_goneWatcher.texts[2], "reopen of un-orphaned resource is ok");
  const std::vector<NyraTarget*> left = m_manager.map()->orphans();
  EXPECT_EQ(std::count(left.begin(), left.end(), m_targets[2]), 0);
  NyraResource unknown;
  unknown.m_name = "unknown.txt";
  // When no orphan has the name, adoptOrphan returns nullptr.
  EXPECT_EQ(m_manager.map()->adoptOrphan(&unknown), nullptr);
  again.releaseTarget();
  EXPECT_EQ(again.target(), nullptr);
}

TEST_F(Merge, RedefinedEntriesUnloadTheirRequesters) {
  // This first fetch brings in a resource "swap" and keeps the bundle "data".
  ASSERT_EQ(fetchAndLoad(metamapText(resourceLine("swap", "swap") + kBundle)), kNyraOk);
  StatusRecorder swapWatcher, dataWatcher;
  // Opening both targets with watchers gives them requesters, so the redefinitions below are
  // reported to someone.
  ASSERT_NE(m_manager.map()->findResource("swap")->createTarget(&m_manager)->open(&swapWatcher),
            nullptr);
  ASSERT_NE(m_targets[3]->open(&dataWatcher), nullptr);
  // The resource swap becomes a bundle, the bundle data a resource.
  const std::string next = metamapText("bundle swap[1.2] { mime zip, name swap.zip, size 3, md5 " +
                                       md5Text("zip") + " }\n" + resourceLine("data", "data"));
  ASSERT_EQ(fetchAndLoad(next), kNyraOk) << m_monitor.find(-6).text;
  EXPECT_EQ(swapWatcher.texts,
            std::vector<std::string>{"resource redefined as a bundle in new map"});
  // The bundle's watcher first hears that the bundle is obsolete and then that it was redefined.
  // The resource's watcher hears only the redefinition.
  EXPECT_EQ(dataWatcher.texts,
            (std::vector<std::string>{"bundle is obsolete in new metamap",
                                      "bundle redefined as a resource in new map"}));
  // An entry that changed kind does not take over the old target.
  EXPECT_EQ(m_manager.map()->findResource("data")->target(), nullptr);
  EXPECT_EQ(m_manager.map()->findBundle("swap")->target(), nullptr);
}

TEST_F(Merge, TamperedFetchedMetamapIsRefusedAndTheLocalOneKept) {
  const std::string before = readText(m_local / "nyrademo.mmz");
  const auto signedText =
      mmzfixture::signMetamap(metamapText(resourceLine("evil.txt", "x")), "nyrademo", "ElGamal",
                              (kData + "nyrademo.ElG.key").c_str());
  // The name is swapped after signing, with the same length, so the archive still opens but the
  // signature no longer matches.
  std::string tampered = *signedText;
  tampered.replace(tampered.find("evil.txt"), 8, "evil.exe");
  // The archive is written straight into _xfer as if it had been fetched, without going through
  // fetch.
  writeText(m_local / "_xfer" / "nyrademo.mmz", mmzfixture::storedZip("nyrademo.mmm", tampered));

  EXPECT_EQ(m_manager.loadMetamap(true), kNyraFailed);
  EXPECT_EQ(nyraErrorNumber(), -22);
  EXPECT_EQ(m_monitor.find(-6).text, "metamap corrupted or signature missing");
  // The old map stays current, and its targets stay attached and verified.
  EXPECT_EQ(m_manager.map(), m_first);
  EXPECT_EQ(m_first->findResource("keep.txt")->target(), m_targets[0]);
  EXPECT_TRUE(m_targets[0]->verifiedInTarget());
  EXPECT_EQ(readText(m_local / "nyrademo.mmz"), before);
  // A refused load queues no commands.
  EXPECT_TRUE(m_worker.runAll().empty());
}

TEST_F(Merge, DamagedFetchedArchiveFailsWithoutReport) {
  // These bytes do not open as an archive, so the load fails before any text is read.
  writeText(m_local / "_xfer" / "nyrademo.mmz", std::string(200, 'P') + "K\x05\x06");
  EXPECT_EQ(m_manager.loadMetamap(true), kNyraFailed);
  EXPECT_NE(nyraErrorNumber(), 0);
  // Unlike a refusal after the text is read, a failure to open the archive sends no report.
  EXPECT_TRUE(m_monitor.reports().empty());
  EXPECT_EQ(m_manager.map(), m_first);
  EXPECT_TRUE(fs::exists(m_local / "nyrademo.mmz"));
}

TEST_F(Merge, FetchedMetamapOfAnotherPackageIsNotMovedIntoPlace) {
  const std::string before = readText(m_local / "nyrademo.mmz");
  writeFetched(metamapText("", "1.0", "otherpkg"));
  // The signature is valid, but the package name differs, so the load fails with the same number
  // as the name mismatch row.
  EXPECT_EQ(m_manager.loadMetamap(true), kNyraFailed);
  EXPECT_EQ(nyraErrorNumber(), -15);
  EXPECT_EQ(m_manager.map(), m_first);
  // A refused fetched archive is never moved over the local one.
  EXPECT_EQ(readText(m_local / "nyrademo.mmz"), before);
}

}  // namespace
