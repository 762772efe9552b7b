/*
 * Tests the manager's handling of the local root, the paths it builds below that root, its server
 * priorities, result texts, restart command line, cancelling and the transfer folder. Each test
 * makes its own manager. ManagerWithPackage gives makeLocalPath and createTransferDirectory a
 * package root to build on. The error number stays set between calls, so tests clear it with
 * setNyraErrorNumber(0) before any call whose error they check.
 */
#include "update/nyramanager.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "testsupport/tempfolder.h"
#include "update/model/nyramap.h"
#include "update/nyraerrors.h"

namespace {

// A manager whose map holds one package with the given root path.
class ManagerWithPackage {
 public:
  // ensureMap must run before map() is used. A null root leaves the package without a root path,
  // so paths go straight below the local root, as the table's first two cases show.
  explicit ManagerWithPackage(const char* packageRoot) {
    manager.ensureMap();
    NyraMap* map = manager.map().get();
    NyraPackage* package = map->addPackage("pkg", map->addPlatform("Win32", "w"), "1");
    if (packageRoot) package->m_rootPath = map->addPath(packageRoot);
  }
  NyraManager manager;
};

TEST(Manager, LocalRootGetsATrailingSeparator) {
  NyraManager manager;
  // A separator is added only when the text does not already end with one, and an empty root stays
  // empty. A null root clears the value set by the call before it.
  manager.setLocalRootPath("C:\\Games");
  EXPECT_EQ(manager.localRoot(), "C:\\Games\\");
  manager.setLocalRootPath("C:/Games/");
  EXPECT_EQ(manager.localRoot(), "C:/Games/");
  manager.setLocalRootPath("");
  EXPECT_EQ(manager.localRoot(), "");
  manager.setLocalRootPath("x");
  manager.setLocalRootPath(nullptr);
  EXPECT_EQ(manager.localRoot(), "");
}

struct LocalPathCase {
  const char* localRoot;
  const char* packageRoot;  // null: the package has none
  const char* fileName;
  bool withTransferDir;
  // The length makeLocalPath returns, or -1 when the path is refused with kInvalid, in which case
  // the buffer holds an empty string.
  int result;
  const char* path;
};

class LocalPath : public testing::TestWithParam<LocalPathCase> {};

TEST_P(LocalPath, BuildsPathsBelowTheLocalRoot) {
  const LocalPathCase& c = GetParam();
  ManagerWithPackage fixture(c.packageRoot);
  fixture.manager.setLocalRootPath(c.localRoot);
  setNyraErrorNumber(0);
  char buffer[260];
  EXPECT_EQ(fixture.manager.makeLocalPath(c.fileName, buffer, sizeof buffer, c.withTransferDir),
            c.result);
  EXPECT_STREQ(buffer, c.path);
  EXPECT_EQ(nyraErrorNumber(), c.result == -1 ? NyraError::kInvalid : 0);
}

// Example: root "C:\G\" (5 characters), then "Pkg\Sub\" (8), then "_xfer\" (6), then "d\a.txt" (7)
// gives 26. A name such as "a..b" passes, while a whole ".." name is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, LocalPath,
    testing::Values(LocalPathCase{"", nullptr, "a.txt", true, 11, "_xfer\\a.txt"},
                    LocalPathCase{".\\", nullptr, "a.txt", false, 5, "a.txt"},
                    LocalPathCase{"C:\\G", "Pkg", "a.txt", false, 14, "C:\\G\\Pkg\\a.txt"},
                    LocalPathCase{"C:\\G", "Pkg\\Sub", "d\\a.txt", true, 26,
                                  "C:\\G\\Pkg\\Sub\\_xfer\\d\\a.txt"},
                    LocalPathCase{"C:\\G", ".\\", "a.txt", false, 10, "C:\\G\\a.txt"},
                    LocalPathCase{"C:\\G", "Pkg", "", true, 15, "C:\\G\\Pkg\\_xfer\\"},
                    LocalPathCase{"C:\\G", "Pkg", "a..b\\c.txt", false, 19,
                                  "C:\\G\\Pkg\\a..b\\c.txt"},
                    // Names from a metamap never leave the local root.
                    LocalPathCase{"C:\\G", "\\Pkg", "a.txt", false, -1, ""},
                    LocalPathCase{"C:\\G", "/Pkg", "a.txt", false, -1, ""},
                    LocalPathCase{"C:\\G", "D:\\Pkg", "a.txt", false, -1, ""},
                    LocalPathCase{"C:\\G", "..\\Pkg", "a.txt", false, -1, ""},
                    LocalPathCase{"C:\\G", "Pkg", "..\\a.txt", false, -1, ""},
                    LocalPathCase{"C:\\G", "Pkg", "d/../../a.txt", false, -1, ""},
                    LocalPathCase{"C:\\G", "Pkg", "d\\..", false, -1, ""},
                    LocalPathCase{"C:\\G", "Pkg", "\\etc\\passwd", false, -1, ""},
                    LocalPathCase{"C:\\G", "Pkg", "c:a.txt", false, -1, ""},
                    LocalPathCase{"C:\\G", "Pkg", "a\nb", false, -1, ""}));

// A path that does not fit, or a name longer than one name may be even where
// the path would fit, is too long (error number 38).
TEST(Manager, LocalPathReportsWhatIsTooLong) {
  NyraManager manager;
  char buffer[8] = "unset";
  // With room for only the terminator, the call returns 0 and leaves the buffer untouched.
  EXPECT_EQ(manager.makeLocalPath("a.txt", buffer, 1, false), 0);
  EXPECT_STREQ(buffer, "unset");
  setNyraErrorNumber(0);
  // Ten characters into 8 bytes keep the first 7 and fail with kNameTooLong. Exactly 7 characters
  // fit and return 7.
  EXPECT_EQ(manager.makeLocalPath("abcdefghij", buffer, sizeof buffer, false), -1);
  EXPECT_STREQ(buffer, "abcdefg");
  EXPECT_EQ(nyraErrorNumber(), NyraError::kNameTooLong);
  EXPECT_EQ(manager.makeLocalPath("abcdefg", buffer, sizeof buffer, false), 7);

  char path[260];
  const std::string longest(255, 'n');
  // "d\" plus a 255-character name is 257 and fits. A 256-character name is refused even though
  // 259 characters would fit in 260, and the buffer is left empty.
  EXPECT_EQ(manager.makeLocalPath(("d\\" + longest).c_str(), path, sizeof path, false), 257);
  setNyraErrorNumber(0);
  EXPECT_EQ(manager.makeLocalPath(("d\\" + longest + "n").c_str(), path, sizeof path, false), -1);
  EXPECT_STREQ(path, "");
  EXPECT_EQ(nyraErrorNumber(), NyraError::kNameTooLong);
}

TEST(Manager, ServerPrioritiesAreLowerCaseWithoutRepeats) {
  NyraManager manager;
  // Names are folded to lower case and a repeat is dropped, so "ALPHA" leaves the first-seen order
  // unchanged.
  manager.addServerPriority("Alpha");
  manager.addServerPriority("beta");
  manager.addServerPriority("ALPHA");
  EXPECT_EQ(manager.serverPriorities(), (std::vector<std::string>{"alpha", "beta"}));
}

TEST(Manager, ResultTexts) {
  NyraManager manager;
  // Codes 1 to 14 have texts, and anything else, negatives included, gets the undefined text. Code
  // 0 uses the second argument as an error number, or the current error number when that argument
  // is 0.
  EXPECT_STREQ(manager.resultText(1, 0), "Ok");
  EXPECT_STREQ(manager.resultText(7, 0), "Busy / invalid state");
  EXPECT_STREQ(manager.resultText(14, 0), "Postverify failed");
  EXPECT_STREQ(manager.resultText(15, 0), "Undefined result value: 15");
  EXPECT_STREQ(manager.resultText(-3, 0), "Undefined result value: -3");
  EXPECT_STREQ(manager.resultText(0, 2), "Error: No such file or directory");
  setNyraErrorNumber(NyraError::kFolderNotEmpty);
  EXPECT_STREQ(manager.resultText(0, 0), "Error: Directory not empty");
}

TEST(Manager, ResultTextFitsItsBuffer) {
  NyraManager manager;
  // Even an unknown error number keeps the text under 96 characters.
  const std::string text = manager.resultText(0, 123456);
  EXPECT_EQ(text.rfind("Error: ", 0), 0u);
  EXPECT_LT(text.size(), 96u);
}

TEST(Manager, RestartCommandLineDefaultsToTheProcessCommandLine) {
  NyraManager manager;
  EXPECT_NE(manager.restartCommandLine().find("qxnyra_tests"), std::string::npos);
  manager.setRestartCommandLine(nullptr);
  EXPECT_EQ(manager.restartCommandLine(), "");
}

TEST(Manager, CancelRaisesTheRunCounters) {
  NyraManager manager;
  // One cancel raises both counters by one and sets the wake event, so wait(0) succeeds at once.
  manager.cancel();
  EXPECT_EQ(manager.run().m_cancelCounter.load(), 1);
  EXPECT_EQ(manager.run().m_failureCounter.load(), 1);
  EXPECT_TRUE(manager.run().wakeEvent().wait(0));
}

class TransferDirectory : public testing::Test {
 protected:
  // Names are appended straight onto m_folder, so these tests need path() to end with a separator.
  void SetUp() override { m_manager.setLocalRootPath(m_folder.c_str()); }

  testsupport::TempFolder m_scratch;
  const std::string m_folder = m_scratch.path();
  NyraManager m_manager;
};

TEST_F(TransferDirectory, IsCreatedOnceAndFoundAgain) {
  // The second call finds the folder made by the first and still succeeds.
  EXPECT_TRUE(m_manager.createTransferDirectory());
  EXPECT_TRUE(m_manager.createTransferDirectory());
  EXPECT_EQ(access((m_folder + "_xfer").c_str(), F_OK), 0);
}

TEST_F(TransferDirectory, AFileOfThatNameFailsWithExists) {
  // A plain file with the folder's name blocks creation.
  std::ofstream(m_folder + "_xfer") << "x";
  EXPECT_FALSE(m_manager.createTransferDirectory());
  EXPECT_EQ(nyraErrorNumber(), NyraError::kExists);
}

TEST_F(TransferDirectory, APathTooLongGivesTwentyWhateverTheErrorBefore) {
  // An overlong root yields 20 even though kInvalid was set before the call.
  m_manager.setLocalRootPath((m_folder + std::string(300, 'd')).c_str());
  setNyraErrorNumber(NyraError::kInvalid);
  EXPECT_FALSE(m_manager.createTransferDirectory());
  EXPECT_EQ(nyraErrorNumber(), 20);
}

TEST_F(TransferDirectory, AnUnconfinedPackageRootIsRefused) {
  m_manager.ensureMap();
  NyraMap* map = m_manager.map().get();
  // A package root that climbs above the local root is refused before any folder is made.
  map->addPackage("pkg", map->addPlatform("Win32", "w"), "1")->m_rootPath = map->addPath("..\\up");
  EXPECT_FALSE(m_manager.createTransferDirectory());
  EXPECT_EQ(nyraErrorNumber(), NyraError::kInvalid);
}

}  // namespace
