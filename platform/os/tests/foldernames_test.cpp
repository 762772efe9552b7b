#include "platform/os/foldernames.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "testsupport/tempfolder.h"

namespace os {
namespace {

using testsupport::TempFolder;

// Folder stamps come from the kernel's coarse clock: after this, any change
// to the folder gets a stamp other than the one it has now, so a change made
// behind the cache is certain to show in the stamp.
void waitForTheNextStampTick(const std::string& folder) {
  struct stat st;
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  const int64_t stamp = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  for (;;) {
    timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec > stamp) return;
    usleep(1000);
  }
}

// A change the platform layer does not see: plain system calls.
void createBehindTheCache(const std::string& path) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

TEST(FolderNames, FirstMatchInByteOrderExactSpellingAside) {
  TempFolder tmp;
  tmp.write("Readme.TXT");
  tmp.write("README.txt");
  tmp.write("other.dat");
  for (int round = 0; round < 2; ++round) {  // listed, then kept
    EXPECT_EQ(findNameNoCase(tmp.path(), "readme.txt"), "README.txt");
    EXPECT_EQ(findNameNoCase(tmp.path(), "OTHER.DAT"), "other.dat");
    EXPECT_EQ(findNameNoCase(tmp.path(), "missing"), std::nullopt);
  }
  EXPECT_EQ(findNameNoCase(tmp.path() + "nowhere", "x"), std::nullopt);
}

TEST(FolderNames, FilesAppearingBehindTheCacheAreFound) {
  TempFolder tmp;
  tmp.write("a.txt");
  EXPECT_EQ(findNameNoCase(tmp.path(), "NEW.TXT"), std::nullopt);
  waitForTheNextStampTick(tmp.path());
  createBehindTheCache(tmp / "New.txt");
  EXPECT_EQ(findNameNoCase(tmp.path(), "NEW.TXT"), "New.txt");
  // The same through the paths a caller uses.
  EXPECT_EQ(nativePath(tmp.path() + "new.TXT"), tmp.path() + "New.txt");
}

TEST(FolderNames, AKeptAnswerWhoseFileIsGoneIsNeverHandedOut) {
  TempFolder tmp;
  tmp.write("Data.bin");
  EXPECT_EQ(findNameNoCase(tmp.path(), "data.BIN"), "Data.bin");
  // Swapped within one clock tick, so the folder's stamp may not show it.
  ASSERT_EQ(std::rename((tmp / "Data.bin").c_str(), (tmp / "DATA.BIN").c_str()), 0);
  EXPECT_EQ(findNameNoCase(tmp.path(), "data.bin"), "DATA.BIN");
  ASSERT_EQ(::unlink((tmp / "DATA.BIN").c_str()), 0);
  EXPECT_EQ(findNameNoCase(tmp.path(), "data.bin"), std::nullopt);
}

TEST(FolderNames, ChangesThroughThePlatformLayerKeepTheListingTrue) {
  TempFolder tmp;
  const std::string base = "C:" + tmp.path();
  EXPECT_EQ(findNameNoCase(tmp.path(), "made.txt"), std::nullopt);
  File file;
  ASSERT_TRUE(file.open(base + "Made.TXT", OpenMode::CreateNew));
  file.close();
  EXPECT_EQ(findNameNoCase(tmp.path(), "made.txt"), "Made.TXT");
  ASSERT_TRUE(renameNoReplace(base + "made.txt", base + "Moved.txt"));
  EXPECT_EQ(findNameNoCase(tmp.path(), "made.txt"), std::nullopt);
  EXPECT_EQ(findNameNoCase(tmp.path(), "MOVED.TXT"), "Moved.txt");
  ASSERT_TRUE(createFolder(base + "Sub"));
  EXPECT_EQ(findNameNoCase(tmp.path(), "sub"), "Sub");
  ASSERT_TRUE(removeFolder(base + "SUB"));
  ASSERT_TRUE(removeFile(base + "moved.txt"));
  EXPECT_EQ(findNameNoCase(tmp.path(), "sub"), std::nullopt);
  EXPECT_EQ(findNameNoCase(tmp.path(), "moved.txt"), std::nullopt);
}

// Threads filling one folder and resolving each other's names in another
// case: every answer is a file that exists under that name.
TEST(FolderNames, ThreadsFillingOneFolderSeeEachOthersFiles) {
  TempFolder tmp;
  const std::string base = "C:" + tmp.path();
  constexpr int kThreads = 4;
  constexpr int kFiles = 300;
  std::vector<std::thread> threads;
  std::vector<int> misses(kThreads, 0);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFiles; ++i) {
        const std::string name = "T" + std::to_string(t) + "_File" + std::to_string(i) + ".Dat";
        File file;
        if (!file.open(base + name, OpenMode::CreateNew)) ++misses[t];
        file.close();
        // A file another thread made a moment ago, asked for in lower case.
        const std::string other =
            "t" + std::to_string((t + 1) % kThreads) + "_file" + std::to_string(i / 2) + ".dat";
        if (std::optional<std::string> found = findNameNoCase(tmp.path(), other))
          if (!fileExists(base + *found)) ++misses[t];
        if (findNameNoCase(tmp.path(), name) != name) ++misses[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(misses[t], 0) << "thread " << t;
  for (int t = 0; t < kThreads; ++t)
    for (int i = 0; i < kFiles; i += 37) {
      const std::string lower = "t" + std::to_string(t) + "_file" + std::to_string(i) + ".dat";
      EXPECT_EQ(findNameNoCase(tmp.path(), lower),
                "T" + std::to_string(t) + "_File" + std::to_string(i) + ".Dat");
    }
}

// More folders than are kept: answers stay right as listings come and go.
TEST(FolderNames, ManyFoldersAnswerAsTheirListings) {
  TempFolder tmp;
  constexpr int kFolders = 150;
  for (int f = 0; f < kFolders; ++f)
    tmp.write("f" + std::to_string(f) + "/Name" + std::to_string(f));
  for (int round = 0; round < 2; ++round)
    for (int f = 0; f < kFolders; ++f)
      ASSERT_EQ(findNameNoCase(tmp / ("f" + std::to_string(f)), "NAME" + std::to_string(f)),
                "Name" + std::to_string(f));
  forgetFolderNames();
  EXPECT_EQ(findNameNoCase(tmp / "f3", "name3"), "Name3");
}

}  // namespace
}  // namespace os
