// The files an update writes below the local root: made, moved and removed
// there, and nowhere else.

#include "update/localfiles/nyralocalfiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/os/find.h"
#include "testsupport/tempfolder.h"

#include "testsupport/ziptestsupport.h"
#include "update/localfiles/nyrafileoperations.h"
#include "update/localfiles/nyrafilestream.h"
#include "update/nyraerrors.h"

using namespace ziptest;

namespace {

class LocalFiles : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    local = m_root / "local";
    fs::create_directories(local);
  }
  // The local root as a host sets it, and a path below it as the manager
  // builds one.
  std::string rootText() const { return local.string() + "\\"; }
  std::string path(const std::string& relative) const { return rootText() + relative; }

  fs::path local;
};

TEST_F(LocalFiles, FilesAndFoldersAreMadeMovedAndRemovedBelowTheRoot) {
  NyraLocalFiles files(rootText());
  NyraFileStream file;
  ASSERT_TRUE(files.createFile(path("pkg\\_xfer\\maps\\m.dat").c_str(), file));
  EXPECT_EQ(file.write("data", 4), 4);
  file.close();
  EXPECT_EQ(files.attributes(path("pkg\\_xfer\\maps\\m.dat").c_str()), os::kAttributeFile);
  EXPECT_FALSE(
      files.move(path("pkg\\_xfer\\maps\\m.dat").c_str(), path("pkg\\maps\\m.dat").c_str(), false))
      << "the target's folder does not exist yet";
  ASSERT_TRUE(files.createParentFolders(path("pkg\\maps\\m.dat").c_str()));
  ASSERT_TRUE(
      files.move(path("pkg\\_xfer\\maps\\m.dat").c_str(), path("PKG\\Maps\\m.dat").c_str(), false));
  EXPECT_EQ(readBytes(local / "pkg/maps/m.dat"), bytesOf("data"));
  EXPECT_TRUE(files.createFolder(path("pkg\\_xfer").c_str()));
  EXPECT_TRUE(files.createFolder(path("pkg\\_xfer").c_str())) << "a folder already";
  EXPECT_TRUE(files.removeFile(path("pkg\\maps\\M.DAT").c_str()));
  EXPECT_FALSE(fs::exists(local / "pkg/maps/m.dat"));

  // Paths the root does not hold are refused before anything is touched.
  setNyraErrorNumber(0);
  EXPECT_FALSE(files.createFile((m_root / "elsewhere.dat").c_str(), file));
  EXPECT_EQ(nyraErrorNumber(), NyraError::kInvalid);
  EXPECT_FALSE(fs::exists(m_root / "elsewhere.dat"));
}

TEST_F(LocalFiles, TheCurrentFolderIsTheRootWhenNoneIsSet) {
  {
    testsupport::ScopedCurrentFolder current(local);
    NyraLocalFiles files(".\\");
    NyraFileStream file;
    EXPECT_TRUE(files.createFile("pkg\\a.txt", file));
  }
  EXPECT_TRUE(fs::exists(local / "pkg/a.txt"));
}

TEST_F(LocalFiles, RemoveEmptyFolderTree) {
  NyraLocalFiles files(rootText());
  fs::create_directories(local / "empty/a/b");
  fs::create_directories(local / "empty/c");
  EXPECT_EQ(files.removeEmptyFolderTree(path("empty").c_str()), 0);
  EXPECT_FALSE(fs::exists(local / "empty"));

  writeBytes(local / "direct/file.txt", bytesOf("x"));
  fs::create_directories(local / "direct/sub");
  EXPECT_EQ(files.removeEmptyFolderTree(path("direct").c_str()), 0);
  EXPECT_TRUE(fs::exists(local / "direct/file.txt"));

  writeBytes(local / "deep/a/b/file.txt", bytesOf("x"));
  fs::create_directories(local / "deep/other");
  setNyraErrorNumber(0);
  EXPECT_EQ(files.removeEmptyFolderTree(path("deep").c_str()), -1);
  EXPECT_EQ(nyraErrorNumber(), NyraError::kFolderNotEmpty);
  EXPECT_TRUE(fs::exists(local / "deep/a/b/file.txt"));

  EXPECT_EQ(files.removeEmptyFolderTree(path("missing").c_str()), 0);
}

// With last names taken only as spelled, a folder on the way is still the
// one a walk finds in any case: only the folders missing are made, never a
// second one beside a folder whose name differs in case.
TEST_F(LocalFiles, ParentFoldersAreFoundInAnyCaseAndOnlyTheMissingOnesMade) {
  fs::create_directories(local / "Data");
  NyraLocalFiles files(rootText(), os::ConfinedFolder::LastName::AsSpelled);
  NyraFileOperations operations;
  ASSERT_TRUE(operations.createParentFolders(files, path("data\\New\\Deeper\\x.txt")));
  ASSERT_TRUE(operations.createParentFolders(files, path("DATA\\new\\y.txt")));
  ASSERT_TRUE(operations.createParentFolders(files, path("z.txt")));
  EXPECT_EQ(testsupport::treeNames(local),
            (std::vector<std::string>{"Data", "Data/New", "Data/New/Deeper"}));
}

}  // namespace
