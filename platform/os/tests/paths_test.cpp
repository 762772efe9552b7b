#include "platform/os/paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "testsupport/tempfolder.h"

namespace os {
namespace {

using testsupport::TempFolder;

// The tests resolve absolute paths under a temporary folder; "C:" is "/", so the
// Windows form of a Linux path is "C:" plus the path with backslashes.
std::string windowsForm(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return "C:" + path;
}

TEST(NativePath, ConvertsDrivesAndSeparators) {
  unsetenv("VENDRAK_CDROM");
  struct Case {
    const char* in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"C:\\", "/"},
      {"c:", "/"},
      {"C:\\nonexistent-vendrak\\a\\b.txt", "/nonexistent-vendrak/a/b.txt"},
      {"\\nonexistent-vendrak\\x", "/nonexistent-vendrak/x"},
      {"/nonexistent-vendrak//x\\\\y", "/nonexistent-vendrak/x/y"},
      {"C:\\nonexistent-vendrak\\dir\\", "/nonexistent-vendrak/dir/"},
      {"nonexistent-vendrak\\rel", "nonexistent-vendrak/rel"},
      {"Q:\\file", std::nullopt},  // a drive without a folder
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(nativePath(c.in), c.out) << c.in;
}

TEST(NativePath, LimitsGiveNoPath) {
  EXPECT_TRUE(nativePath("C:\\" + std::string(kMaxNameLength, 'a')));
  EXPECT_FALSE(nativePath("C:\\" + std::string(kMaxNameLength + 1, 'a')));
  std::string longPath = "C:";
  while (longPath.size() + 10 <= kMaxLongPathLength) longPath += "\\abcdefgh";
  EXPECT_TRUE(nativePath(longPath));
  EXPECT_FALSE(nativePath(longPath + std::string(kMaxLongPathLength, 'x')));
  EXPECT_FALSE(nativePath(std::string("C:\\a\0b", 6)));
}

TEST(NativePath, ResolvesMissingComponentsWithoutRegardToCase) {
  TempFolder tmp;
  tmp.write("Maps/Level1.ZMP");
  tmp.write("maps/level1.zmp");  // differs only in case: a second real folder
  tmp.write("Data/Sub/File.Txt");
  const std::string base = windowsForm(tmp.path());
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      // Exact names win; otherwise the first match in byte order ("Maps" < "maps").
      {"maps\\level1.zmp", "maps/level1.zmp"},
      {"MAPS\\LEVEL1.ZMP", "Maps/Level1.ZMP"},
      {"data\\SUB\\file.txt", "Data/Sub/File.Txt"},
      // A missing name keeps its spelling, and so does everything after it.
      {"DATA\\sub\\New.txt", "Data/Sub/New.txt"},
      {"DATA\\Missing\\FILE.TXT", "Data/Missing/FILE.TXT"},
      // Folders spelled exactly, the names after them resolved or kept.
      {"Data\\Sub\\file.TXT", "Data/Sub/File.Txt"},
      {"Data\\Sub\\Missing\\file.txt", "Data/Sub/Missing/file.txt"},
      // A file in the middle of a path resolves, what follows stays as spelled.
      {"data\\sub\\file.txt\\x", "Data/Sub/File.Txt/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(nativePath(base + c.in), tmp.path() + c.out) << c.in;
}

TEST(NativePath, RelativePathsResolveFromTheCurrentFolder) {
  TempFolder tmp;
  tmp.write("Data/File.TXT");
  std::string saved = currentFolder();
  ASSERT_TRUE(setCurrentFolder(windowsForm(tmp.path())));
  EXPECT_EQ(currentFolder(), tmp.path());
  EXPECT_EQ(nativePath("DATA\\file.txt"), "Data/File.TXT");
  EXPECT_EQ(nativePath(".\\data"), "./Data");
  ASSERT_TRUE(setCurrentFolder(saved));
}

TEST(Drives, CdRomFolderFromTheEnvironment) {
  TempFolder tmp;
  tmp.write("Disc/Totala1.QVA");
  setenv("VENDRAK_CDROM", (tmp.path() + "Disc").c_str(), 1);
  EXPECT_EQ(cdRomFolder(), tmp.path() + "Disc");
  EXPECT_EQ(cdRomDrive(), 'D');
  EXPECT_TRUE(isCdRomDrive('d'));
  EXPECT_FALSE(isCdRomDrive('C'));
  EXPECT_EQ(nativePath("D:\\totala1.qva"), tmp.path() + "Disc/Totala1.QVA");
  EXPECT_EQ(volumeLabel('D'), "");  // a plain folder has no label
  struct stat st;
  ASSERT_EQ(stat(tmp.path().c_str(), &st), 0);
  EXPECT_EQ(volumeSerial('d'), static_cast<uint32_t>(st.st_dev ^ (uint64_t{st.st_dev} >> 32)));
  EXPECT_EQ(volumeSerial('Q'), 0u);
  unsetenv("VENDRAK_CDROM");
}

TEST(Drives, FirstDiscFileSystemOfTheMountTable) {
  struct Case {
    const char* table;
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {"sysfs /sys sysfs rw 0 0\n/dev/sr0 /media/cd\\040rom iso9660 ro 0 0\n/dev/sr1 /media/b udf "
       "ro 0 0\n",
       "/media/cd rom"},
      {"/dev/sda1 / ext4 rw 0 0\n/dev/sr1 /mnt/disc udf ro 0 0\n", "/mnt/disc"},
      {"/dev/sr0 /a iso9660x ro 0 0\n/dev/sr0 /b isofs ro 0 0\n",
       std::nullopt},                                      // type names match exactly
      {"/dev/sr0 /cut\\04 iso9660 ro 0 0\n", "/cut\\04"},  // a cut-off escape stays as written
      {"/dev/sr0 /incomplete iso9660", std::nullopt},      // a line without its other fields
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<CdRomMount> mount = firstCdRomMount(c.table);
    EXPECT_EQ(mount ? std::optional<std::string>(mount->folder) : std::nullopt, c.folder)
        << c.table;
  }
  EXPECT_EQ(firstCdRomMount("/dev/disk\\134x /m iso9660 ro 0 0\n")->device, "/dev/disk\\x");
}

TEST(Drives, NoCdRomWithoutEnvironmentOrDiscMount) {
  unsetenv("VENDRAK_CDROM");
  std::ifstream mounts("/proc/self/mounts");
  std::string all((std::istreambuf_iterator<char>(mounts)), {});
  if (all.find(" iso9660 ") != std::string::npos || all.find(" udf ") != std::string::npos)
    GTEST_SKIP() << "this machine has a disc mounted";
  EXPECT_EQ(cdRomDrive(), 0);
  EXPECT_EQ(nativePath("D:\\x"), std::nullopt);
}

TEST(Paths, ProgramFolderHoldsTheRunningProgram) {
  std::string folder = programFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(programPath().substr(0, folder.size()), folder);
  EXPECT_EQ(access(programPath().c_str(), X_OK), 0);
}

TEST(Paths, FoldersAreCreatedUnderResolvedParents) {
  TempFolder tmp;
  tmp.write("Save/keep");
  const std::string base = windowsForm(tmp.path());
  EXPECT_TRUE(createFolder(base + "SAVE\\NewOne"));
  struct stat st;
  EXPECT_EQ(stat((tmp.path() + "Save/NewOne").c_str(), &st), 0);
  EXPECT_TRUE(createFolder(base + "save\\newone"));  // already there, in another case
  EXPECT_FALSE(createFolder(base + "save\\keep"));   // a file is in the way
  EXPECT_FALSE(createFolder(base + "Absent\\Child"));

  EXPECT_TRUE(createFolders(base + "save\\A\\b\\C\\"));
  EXPECT_EQ(stat((tmp.path() + "Save/A/b/C").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
}  // namespace os
