// Symbolic links planted below the local root by someone else: no fetch from
// any kind of source, no move, no folder made or removed by an update follows
// one out of the root.

#include <gtest/gtest.h>

#include <string>

#include "testsupport/ftppeer.h"
#include "testsupport/nginxpeer.h"
#include "update/tests/transfertestsupport.h"
#include "update/transfer/nyraftptransfer.h"
#include "update/transfer/nyrahttptransfer.h"

using namespace transfertest;

namespace {

// 20000 bytes, compared in full after each fetch or move to show that the data reached the right
// file.
const std::string kData(20000, 'd');

// Which symbolic link plant() places; kNone is the baseline where the fetch must succeed.
enum class Plant { kNone, kTransferFolder, kFolderInTransfer, kTransferFile };

// Text for SCOPED_TRACE, so a failure names the planted case.
const char* describe(Plant plant) {
  switch (plant) {
    case Plant::kNone: return "nothing planted";
    case Plant::kTransferFolder: return "the transfer folder is a link";
    case Plant::kFolderInTransfer: return "a folder in the transfer folder is a link";
    case Plant::kTransferFile: return "the transfer file is a link";
  }
  return "";
}

class PlantedLinks : public PackageFixture {
 protected:
  void SetUp() override {
    useFtpLogin();
    PackageFixture::SetUp();
    // The outside folder holds victim.dat and empty/inner: three entries, which outsideUntouched
    // counts.
    outside = m_root / "outside";
    writeText(outside / "victim.dat", "victim");
    fs::create_directories(outside / "empty" / "inner");
    writeText(m_source / "maps" / "m.dat", kData);
  }
  // Clears the game folder each time, so every run sees only its own plant. The error_code keeps a
  // missing folder from throwing.
  void plant(Plant plant) {
    std::error_code ignored;
    fs::remove_all(m_local / "game", ignored);
    fs::create_directories(m_local / "game");
    switch (plant) {
      case Plant::kNone: break;
      case Plant::kTransferFolder: fs::create_directory_symlink(outside, inTarget("_xfer")); break;
      case Plant::kFolderInTransfer:
        fs::create_directories(inTransfer(""));
        fs::create_directory_symlink(outside, inTransfer("maps"));
        break;
      case Plant::kTransferFile:
        fs::create_directories(inTransfer("maps"));
        fs::create_symlink(outside / "victim.dat", inTransfer("maps/m.dat"));
        break;
    }
  }
  // Any file written or folder made or removed through a link changes either victim.dat or the
  // count of 3.
  bool outsideUntouched() const {
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(outside)) ++entries;
    return readText(outside / "victim.dat") == "victim" && entries == 3;
  }
  // The resource maps\m.dat, fetched into the transfer folder and verified.
  NyraTarget* fetchedTarget() {
    NyraTarget* t = target(resource("maps\\m.dat", kData));
    addSource(fileSource(m_source));
    // Each step is EXPECTed rather than ASSERTed, so the callers still run and report their own
    // checks.
    EXPECT_TRUE(t->fetch(false));
    EXPECT_EQ(t->handleCommand(NyraTarget::kContinue), 1);
    EXPECT_TRUE(t->verifiedInTransfer());
    return t;
  }

  fs::path outside;
};

TEST_F(PlantedLinks, NoFetchWritesThroughALink) {
  testsupport::FtpPeer ftp(m_source, kFtpUser, kFtpPassword);
  ASSERT_GT(ftp.port(), 0);
  testsupport::NginxPeer nginx;
  ASSERT_TRUE(nginx.start(m_root / "nginx", m_source));
  // Each kind of source is used: a local folder, nginx over HTTP, and an FTP peer.
  NyraTransferTask* tasks[] = {
      addSource(fileSource(m_source)),
      addSource("http://127.0.0.1:" + std::to_string(nginx.port())),
      addSource("ftp://127.0.0.1:" + std::to_string(ftp.port())),
  };
  // One target is shared by every run; plant() resets the folder around it.
  NyraTarget* t = target(resource("maps\\m.dat", kData));
  for (const Plant planted :
       {Plant::kTransferFolder, Plant::kFolderInTransfer, Plant::kTransferFile, Plant::kNone}) {
    for (NyraTransferTask* task : tasks) {
      SCOPED_TRACE(std::string(describe(planted)) + ", " + task->schemeName());
      plant(planted);
      const NyraFetchResult result = task->run(t);
      if (planted == Plant::kNone) {
        EXPECT_EQ(result, kFetchDone);
        EXPECT_EQ(readText(inTransfer("maps/m.dat")), kData);
      } else {
        // Every planted case must fail with a local file error, and outside is checked after each
        // run.
        EXPECT_EQ(result, kFetchLocalFileError);
      }
      EXPECT_TRUE(outsideUntouched());
    }
  }
}

TEST_F(PlantedLinks, NoMoveFollowsALinkedFolder) {
  NyraTarget* t = fetchedTarget();
  recordMove(t);
  // The target's maps folder itself is a link out of the root, so the move must be refused with
  // report -8.
  fs::create_directory_symlink(outside, inTarget("maps"));
  t->handleCommand(NyraTarget::kMove);
  EXPECT_EQ(m_monitor.reports().back().code, -8);
  EXPECT_TRUE(outsideUntouched());
  EXPECT_EQ(readText(inTransfer("maps/m.dat")), kData) << "the fetched file stays";

  // A link in the file's own place is replaced, as a file there would be;
  // what it pointed to is not written.
  fs::remove(inTarget("maps"));
  fs::create_directories(inTarget("maps"));
  fs::create_symlink(outside / "victim.dat", inTarget("maps/m.dat"));
  recordMove(t);
  t->handleCommand(NyraTarget::kMove);
  EXPECT_EQ(m_monitor.reports().back().code, 8);
  EXPECT_FALSE(fs::is_symlink(inTarget("maps/m.dat")));
  EXPECT_EQ(readText(inTarget("maps/m.dat")), kData);
  EXPECT_TRUE(outsideUntouched());
}

// With _xfer linked out, the transfer folder cannot be made, and the fetch fails with report -7.
TEST_F(PlantedLinks, TheTransferFolderIsNeverALinkedOne) {
  plant(Plant::kTransferFolder);
  writeText(m_source / "pkg.mmz", kData);
  addSource(fileSource(m_source));
  NyraTarget* t = target(resource("pkg.mmz", kData));
  EXPECT_FALSE(t->fetch(true));
  EXPECT_EQ(m_monitor.find(-7).text, "unable to create transfer directory");
  EXPECT_TRUE(outsideUntouched());

  // Clearing up after a run leaves a link, and the folders behind it, alone.
  plant(Plant::kFolderInTransfer);
  // Returns 0 while leaving the linked maps entry and the folders behind it in place.
  EXPECT_EQ(m_manager.removeTransferDirectory(), 0);
  EXPECT_TRUE(fs::is_symlink(inTransfer("maps")));
  EXPECT_TRUE(outsideUntouched());
  fs::remove(inTransfer("maps"));
  // Once the link is removed by hand, the same call removes the transfer folder itself.
  EXPECT_EQ(m_manager.removeTransferDirectory(), 0);
  EXPECT_FALSE(fs::exists(inTransfer("")));
}

}  // namespace
