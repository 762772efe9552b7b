// The lock that keeps a second update off an install folder, on a file
// system that cannot lock the folder itself: a stand-in for the lock call
// behaves as NFS does, which emulates flock by record locks.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "testsupport/files.h"
#include "testsupport/tempfolder.h"
#include "update/localfiles/nyrarootlock.h"
#include "update/nyraerrors.h"
#include "update/nyramanager.h"
#include "update/nyraresult.h"
#include "update/tests/mapload_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::writeText;
using Outcome = NyraRootLock::Outcome;

// flock as NFS emulates it: an exclusive lock needs a descriptor open for
// writing (a folder never is, and is refused with EBADF) and is a record
// lock on the whole file, which other processes see but which does not keep
// two holders in one process apart.
int lockAsNfsDoes(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return -1;
  if (S_ISDIR(status.st_mode) || (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return -1;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_SETLK, &lock) == 0) return 0;
  if (errno == EACCES) errno = EWOULDBLOCK;
  return -1;
}

int refuseForLackOfLocks(int) {
  errno = ENOLCK;
  return -1;
}

// Whether another process finds a record lock on the file.
bool lockedForOtherProcesses(const fs::path& file) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(file.c_str(), O_WRONLY);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    _exit(fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type == F_WRLCK ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

class RootLock : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_folder);
    NyraRootLock::useLockCall(lockAsNfsDoes);
  }
  void TearDown() override { NyraRootLock::useLockCall(nullptr); }

  testsupport::TempFolder m_scratch;
  fs::path m_folder = m_scratch.folder() / "install";
  fs::path m_lockFile = m_folder / NyraRootLock::kLockFile;
};

TEST_F(RootLock, WhereTheFolderCannotBeLockedAFileOfItsOwnIs) {
  NyraRootLock first;
  ASSERT_EQ(first.take(m_folder.string() + "/"), Outcome::kTaken);
  EXPECT_TRUE(lockedForOtherProcesses(m_lockFile));

  // Another instance in this process, the folder spelled through a link.
  const fs::path alias = m_scratch.folder() / "alias";
  fs::create_directory_symlink(m_folder, alias);
  NyraRootLock second;
  EXPECT_EQ(second.take(alias.string()), Outcome::kBusy);
  EXPECT_EQ(nyraErrorNumber(), NyraError::kBusy);
  EXPECT_TRUE(lockedForOtherProcesses(m_lockFile))
      << "the lock holds after another instance was refused";

  first.release();
  EXPECT_FALSE(lockedForOtherProcesses(m_lockFile));
  EXPECT_EQ(second.take(alias.string()), Outcome::kTaken);
  second.release();
  // Left for the next update, as it was made: empty.
  EXPECT_EQ(readText(m_lockFile), "");
}

// A folder lock refused for any other reason fails as it always did, and a
// link where the lock file goes is refused without being followed.
struct RefusalCase {
  const char* label;
  NyraRootLock::LockCall call;
  bool linkAtTheLockFile;
  Outcome outcome;
  int error;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.label;
}

class RootLockRefused : public RootLock, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RootLockRefused, MakesNothingAndFollowsNoLink) {
  const RefusalCase& c = GetParam();
  NyraRootLock::useLockCall(c.call);
  const fs::path victim = m_scratch.folder() / "victim";
  if (c.linkAtTheLockFile) fs::create_symlink(victim, m_lockFile);
  NyraRootLock lock;
  EXPECT_EQ(lock.take(m_folder.string()), c.outcome);
  EXPECT_EQ(nyraErrorNumber(), c.error);
  EXPECT_FALSE(lock.held());
  EXPECT_FALSE(fs::exists(victim));
  if (c.linkAtTheLockFile) {
    EXPECT_TRUE(fs::is_symlink(m_lockFile));
  } else {
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_lockFile))) << "nothing is made";
  }
}

INSTANTIATE_TEST_SUITE_P(RootLock, RootLockRefused,
                         testing::Values(RefusalCase{"ForAnotherReason", refuseForLackOfLocks,
                                                     false, Outcome::kFailed, ENOLCK},
                                         RefusalCase{"ALinkWhereTheLockFileGoes", lockAsNfsDoes,
                                                     true, Outcome::kLinked, NyraError::kAccess}),
                         [](const auto& info) { return std::string(info.param.label); });

// Whole runs on such a folder: an update works there, and keeps another off
// with the usual report.
class RootLockRun : public maploadtest::MetamapFolder {
 protected:
  void SetUp() override {
    MetamapFolder::SetUp();
    NyraRootLock::useLockCall(lockAsNfsDoes);
  }
  void TearDown() override { NyraRootLock::useLockCall(nullptr); }
};

TEST_F(RootLockRun, AnUpdateRunsThereAndKeepsAnotherOff) {
  writeText(m_local / "a.txt", "alpha");
  writeText(m_source / "nyrademo.mmz",
            signedArchive(maploadtest::metamapText("resource a.txt { size 5, md5 " +
                                                   maploadtest::md5Text("alpha") + " }\n")));
  m_manager.setSourceAddress(("file://\"" + m_source.string() + "\"").c_str());

  NyraManager other;
  ASSERT_EQ(other.run().lockRoot(m_local.string() + "/"), Outcome::kTaken);
  EXPECT_EQ(m_manager.updatePackage(true, true), kNyraBusy);
  EXPECT_EQ(nyraErrorNumber(), NyraError::kBusy);
  ASSERT_EQ(m_monitor.reports().size(), 1u);
  EXPECT_EQ(m_monitor.reports()[0].code, -9);
  EXPECT_EQ(m_monitor.reports()[0].value, NyraError::kBusy);
  EXPECT_EQ(m_monitor.reports()[0].text, "another update is running in " + m_local.string());

  other.run().unlockRoot();
  EXPECT_EQ(m_manager.updatePackage(true, true), kNyraOk);
  EXPECT_EQ(m_monitor.reports().back().code, 10) << m_monitor.reports().back().text;
}

}  // namespace
