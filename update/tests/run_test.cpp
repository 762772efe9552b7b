#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "tools/mmzfixture/metamapsigner.h"
#include "update/nyraerrors.h"
#include "update/nyralibrary.h"
#include "update/nyraresult.h"
#include "update/tests/transfertestsupport.h"

namespace {

using namespace transfertest;

class Sources : public PackageFixture {
 protected:
  NyraLocator* locator(const char* name, const std::vector<std::string>& addresses, bool isMap) {
    NyraLocator* entry = m_map->addLocator(name);
    for (const std::string& address : addresses) entry->addSource(link(address));
    m_map->firstPackage()->addLocator(entry, isMap);
    return entry;
  }
  NyraLocatorPlatform* link(const std::string& address) {
    return m_map->linkLocatorPlatform(m_platform, m_map->addUri(address.c_str()), "");
  }
  std::vector<std::string> order() {
    std::vector<std::string> texts;
    for (const auto& task : m_run->m_transferTasks) texts.push_back(task->source().text());
    return texts;
  }
};

// Package sources first, then metamap locator sources, then the metamap's
// own; within each, by the place of the source's server in the host's list,
// whatever the case of its name.
TEST_F(Sources, RankByKindThenByTheHostsPreferredServers) {
  locator("main",
          {"http://a.example/x", "http://b.example/x", "http://c.example/x", "HTTP://A.EXAMPLE/X",
           "finger://a.example/x"},
          false);
  locator("maps", {"http://b.example/m", "http://a.example/x"}, true);
  m_map->metamapRecord().addSource(link("http://a.example/mm"));
  m_manager.setSourceAddress("http://host.example/h");
  m_map->serverList()->add("Mirror-A", "a.example");
  m_map->serverList()->add("mirror-b", "b.example");
  m_manager.addServerPriority("MIRROR-B");
  m_manager.addServerPriority("mirror-a");

  ASSERT_TRUE(m_run->collectSources(true, true));
  m_run->sortServers();
  EXPECT_EQ(order(), (std::vector<std::string>{"http://b.example/x", "http://a.example/x",
                                               "http://c.example/x", "http://b.example/m",
                                               "http://a.example/x", "http://a.example/mm",
                                               "http://host.example/h"}));
  EXPECT_EQ(m_run->m_transferTasks[0]->m_priority.load(), 0);
  EXPECT_EQ(m_run->m_transferTasks[1]->m_priority.load(), 1);
  EXPECT_EQ(m_run->m_transferTasks[2]->m_priority.load(), -1);

  // Without map locators and metamap sources only the package's own remain.
  ASSERT_TRUE(m_run->collectSources(false, false));
  EXPECT_EQ(m_run->m_transferTasks.size(), 3u);
}

TEST_F(Sources, NoUsableSourceIsNoTask) {
  locator("main", {"finger://a.example/x", "nyra://b.example/y"}, false);
  EXPECT_FALSE(m_run->collectSources(true, true));
  EXPECT_TRUE(m_run->m_transferTasks.empty());
}

// The host cancels from another thread while its callback runs, and lets the
// callback return only once the cancel did: a cancel that waited for a lock
// the library holds around the callback would never return.
std::future<void> g_cancel;
bool g_cancelReturned = true;

unsigned char cancelFromAnotherThread(int, const char*, int* code, int*, char*, const char*) {
  if (*code != 3 && *code != -6) return 1;
  g_cancel = std::async(std::launch::async, [] { NyraLibrary::instance().cancel(); });
  g_cancelReturned =
      g_cancelReturned && g_cancel.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  return 1;
}

TEST(Run, ACancelNeverWaitsForTheThreadInTheHostsCallback) {
  testsupport::TempFolder scratch;
  const fs::path root = scratch.folder();
  // A damaged local metamap is reported under the manager lock; the fetch of
  // the next one under its target's lock.
  writeText(root / "local" / "nyrademo.mmz",
            mmzfixture::storedZip("nyrademo.mmm", "<?nyra version=\"1.0\"?>\n"));
  writeText(root / "src" / "nyrademo.mmz", std::string(100000, 'x'));
  NyraLibrary& library = NyraLibrary::instance();
  ASSERT_EQ(library.initialize(), kNyraOk);
  library.setPackageName("nyrademo");
  library.setLocalRootPath((root / "local").c_str());
  library.setSourceUri(("file://\"" + (root / "src").string() + "\"").c_str());
  library.setProgressMonitorCallback(cancelFromAnotherThread, 0);
  EXPECT_EQ(library.updatePackage(0, true), kNyraFailed);
  EXPECT_EQ(nyraErrorNumber(), -18);
  EXPECT_TRUE(g_cancelReturned);
  EXPECT_EQ(library.destroy(), kNyraOk);
}

}  // namespace
