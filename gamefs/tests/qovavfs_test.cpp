/*
 * Exercises QovaFileSystem, the layer that answers file requests from mounted archives
 * (QovaBundle) and from loose files on disk. Most tests mount archives that the fixture builds,
 * then open, load, list or unmount through static QovaFileSystem calls. Each then checks which
 * copy of a name answers: an override folder first, then the disk, then the archives by newest
 * entry time, with ties going to the earliest mount. Mounts, the search path, the key file and the
 * current directory are kept by QovaFileSystem between calls. Other tests cover signing, drive
 * letters, whole-file helpers, name checks and files that outlive their archive.
 */
#include "gamefs/heapblock.h"
#include "gamefs/packagesignature.h"
#include "gamefs/qovabundle.h"
#include "gamefs/qovafile.h"
#include "gamefs/qovafilesystem.h"
#include "gamefs/tests/vfstestfixture.h"
#include "support/heap.h"
#include "testsupport/opencounter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace gamefstest;

namespace {

// Two archives that overlap: the newer copy of units\arm.fbi lies in the second,
// same.txt has the same time in both.
const std::vector<TreeFile> kFirst = {{"GAMEDATA\\sidedata.tdf", "archive side", 1000},
                                      {"units\\arm.fbi", "old arm", 1000},
                                      {"same.txt", "first", 500},
                                      {"only1.txt", "only in the first", 500}};
const std::vector<TreeFile> kSecond = {{"units\\arm.fbi", "new arm", 2000},
                                       {"same.txt", "second", 500}};

}  // namespace

// Gives every test two overlapping archives, plus a disk folder whose only file matches the first
// archive's GAMEDATA\sidedata.tdf in everything but letter case.
class VfsSearch : public VfsFixture {
 protected:
  void SetUp() override {
    VfsFixture::SetUp();
    m_first = MakeArchive("first.qva", kFirst);
    m_second = MakeArchive("second.qva", kSecond);
    MakeTree("disk", {{"GameData\\sidedata.TDF", "disk side"}});
  }

  // Full paths of the two archives as MakeArchive returned them, passed straight to Mount.
  std::string m_first, m_second;
};

// The disk copy wins over the archive copy, and archive entries answer only binary read opens.
TEST_F(VfsSearch, DiskBeatsArchivesAndOnlyBinaryReadsSeeArchives) {
  ASSERT_NE(QovaFileSystem::Mount(m_first.c_str(), false), nullptr);
  ASSERT_TRUE(QovaFileSystem::SetCurrentDirectory(Path("disk").c_str()) == 0);
  // The disk copy is found without regard to case.
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenRead("GAMEDATA\\SideData.TDF")), "disk side");
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenRead("units\\ARM.fbi")), "old arm");
  // A text-mode "r" open skips the archives, so units\arm.fbi, which exists only in an archive, is
  // not found; OpenAppend does not find it either.
  EXPECT_EQ(QovaFileSystem::Open("units\\arm.fbi", "r", false), nullptr);
  EXPECT_EQ(QovaFileSystem::OpenAppend("units\\arm.fbi"), nullptr);
  EXPECT_EQ(QovaFileSystem::Open("units/arm.fbi", "rb", true),
            nullptr);  // archives separate by backslash only
  EXPECT_EQ(QovaFileSystem::OpenRead("nowhere.txt"), nullptr);
}

TEST_F(VfsSearch, NewestArchiveWinsAndTiesGoToTheFirstMount) {
  QovaBundle* first = QovaFileSystem::Mount(m_first.c_str(), false);
  QovaBundle* second = QovaFileSystem::Mount(m_second.c_str(), true);
  ASSERT_TRUE(first && second);
  QovaFile* arm = QovaFileSystem::OpenRead("units\\arm.fbi");
  // IsFromBundle tells which mounted bundle served the open file.
  EXPECT_TRUE(QovaFileSystem::IsFromBundle(arm, second));
  EXPECT_EQ(ReadAll(arm), "new arm");
  QovaFile* same = QovaFileSystem::OpenRead("same.txt");
  EXPECT_TRUE(QovaFileSystem::IsFromBundle(same, first));
  EXPECT_TRUE(QovaFileSystem::IsInBundle(same));
  EXPECT_STREQ(QovaFileSystem::GetFileName(same), "same.txt");
  EXPECT_EQ(ReadAll(same), "first");
  // Mounting a path that does not exist returns null.
  EXPECT_EQ(QovaFileSystem::Mount(Path("missing.qva").c_str(), false), nullptr);
}

TEST_F(VfsSearch, OverrideFolderComesFirstAndAnEmptyPathClearsIt) {
  MakeTree("over", {{"same.txt", "override"}});
  MakeTree("plain", {{"same.txt", "current"}});
  ASSERT_NE(QovaFileSystem::Mount(m_first.c_str(), false), nullptr);
  ASSERT_EQ(QovaFileSystem::ChangeDirectory(Path("plain").c_str()), 0);
  // The override folder is searched before the current directory and the archives, so "override"
  // wins over both "current" and the archive's "first".
  QovaFileSystem::SetSearchPath(Path("over").c_str());
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenRead("same.txt")), "override");
  // An empty string clears the override; the current directory's copy answers after that.
  QovaFileSystem::SetSearchPath("");
  EXPECT_EQ(QovaFileSystem::GetSearchPath(), nullptr);
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenRead("same.txt")), "current");
  // The stored folder ends in exactly one backslash: one is added when missing and none when
  // already present.
  QovaFileSystem::SetSearchPath("C:\\data");
  EXPECT_STREQ(QovaFileSystem::GetSearchPath(), "C:\\data\\");
  QovaFileSystem::SetSearchPath("C:\\other\\");
  EXPECT_STREQ(QovaFileSystem::GetSearchPath(), "C:\\other\\");
  QovaFileSystem::SetSearchPath(nullptr);
  EXPECT_EQ(QovaFileSystem::GetSearchPath(), nullptr);
}

TEST_F(VfsSearch, KeyFileSkipsUnverifiedArchivesAndTheDisk) {
  // The second archive is signed with the private key, and the public key is set, before either
  // archive is mounted.
  ASSERT_TRUE(QovaFileSystem::Sign(m_second.c_str(), fixture("package.key").c_str()));
  QovaFileSystem::SetKeyFile(fixture("package.pub").c_str());
  QovaBundle* first = QovaFileSystem::Mount(m_first.c_str(), false);
  QovaBundle* second = QovaFileSystem::Mount(m_second.c_str(), false);
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(first->IsVerified());
  EXPECT_TRUE(second->IsVerified());
  ASSERT_EQ(QovaFileSystem::ChangeDirectory(Path("disk").c_str()), 0);

  // Packaged opens: the signed archive only.
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenReadPackaged("same.txt")), "second");
  EXPECT_EQ(QovaFileSystem::OpenReadPackaged("only1.txt"), nullptr);
  // The disk folder holds this file, yet packaged opens do not look there.
  EXPECT_EQ(QovaFileSystem::OpenReadPackaged("gamedata\\sidedata.tdf"), nullptr);
  int32_t size = 0;
  // With the key set, LoadFile fails for a file that only the unverified archive holds, which
  // OpenRead still finds below. It reports size -1.
  EXPECT_EQ(QovaFileSystem::LoadFile("only1.txt", &size), nullptr);
  EXPECT_EQ(size, -1);
  // Plain opens still search the disk and every archive.
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenRead("gamedata\\sidedata.tdf")), "disk side");
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenRead("only1.txt")), "only in the first");

  // Archive-only listings show the signed archive alone.
  QovaFindRecord record;
  // FindFirst fills the record with the first match and returns the handle. FindNext walks that
  // handle until it returns nonzero, and FindClose then releases it.
  QovaFindHandle* handle = QovaFileSystem::FindFirst("*", record);
  ASSERT_NE(handle, nullptr);
  std::vector<std::string> names{record.name};
  while (QovaFileSystem::FindNext(handle, record) == 0) names.push_back(record.name);
  QovaFileSystem::FindClose(handle);
  // Only the signed archive's root shows: its file same.txt and its folder units, with nothing
  // from the first archive or the disk.
  EXPECT_EQ(names, (std::vector<std::string>{"same.txt", "units"}));
}

TEST_F(VfsSearch, SignedPlainFilesVerifyOnlyWithTheirKey) {
  // Before any key file is set, verification passes any name, even one that does not exist.
  EXPECT_TRUE(QovaFileSystem::VerifySignedFile("anything at all"));
  const std::string content = "signed content";
  const std::string keyPath = fixture("package.key");
  // A signed plain file is its content followed directly by a signature, whose length GetLength
  // derives from the key.
  std::vector<uint8_t> signature(PackageSignature::GetLength(keyPath.c_str()));
  ASSERT_TRUE(PackageSignature::Sign(content.data(), content.size(), signature.data(),
                                     signature.size(), keyPath.c_str()));
  std::vector<uint8_t> file = bytesOf(content);
  file.insert(file.end(), signature.begin(), signature.end());
  writeBytes(Path("signed.txt"), file);
  // Flipping one bit of the first content byte leaves the signature unchanged, so the check has to
  // fail.
  file[0] ^= 1;
  writeBytes(Path("tampered.txt"), file);
  const std::string publicKey = Path("package.pub");
  // The public key is copied to a test path, so that OpenCounter can count opens of that one file.
  writeBytes(publicKey, readBytes(fixture("package.pub")));
  QovaFileSystem::SetKeyFile(publicKey.c_str());
  testsupport::OpenCounter keyOpens(publicKey);
  EXPECT_TRUE(QovaFileSystem::VerifySignedFile("signed.txt"));
  EXPECT_EQ(keyOpens.take(), 1);  // one key for the length and the check
  EXPECT_FALSE(QovaFileSystem::VerifySignedFile("tampered.txt"));
  EXPECT_FALSE(QovaFileSystem::VerifySignedFile("missing.txt"));
  EXPECT_NE(QovaFileSystem::GetKeyFileChecksum(), 0u);
  QovaFileSystem::SetKeyFile(nullptr);
  EXPECT_EQ(QovaFileSystem::GetKeyFile(), nullptr);
}

TEST_F(VfsSearch, UnmountWithOpenFilesFreesTheBundleAtTheLastClose) {
  QovaBundle* first = QovaFileSystem::Mount(m_first.c_str(), false);
  ASSERT_NE(first, nullptr);
  QovaFile* a = QovaFileSystem::OpenRead("only1.txt");
  QovaFile* b = QovaFileSystem::OpenRead("same.txt");
  // A file opened straight from the bundle keeps it alive just as searched opens do.
  QovaFile* direct = first->OpenFile("only1.txt");  // straight from the archive, not the search
  ASSERT_TRUE(a && b && direct);
  QovaFileSystem::Unmount(first);
  EXPECT_EQ(QovaFileSystem::OpenRead("only1.txt"), nullptr);  // off the list at once
  EXPECT_EQ(ReadAll(a), "only in the first");                 // still readable, then closed
  // With false, ReadAll leaves the file open, so b is closed by hand and direct becomes the last
  // open file.
  EXPECT_EQ(ReadAll(b, false), "first");
  QovaFileSystem::Close(b);
  EXPECT_EQ(ReadAll(direct), "only in the first");
  // That was the last file: the bundle went with it (leak and use checks under asan).
  QovaFileSystem::Unmount(first);  // no longer listed: nothing happens
}

TEST_F(VfsSearch, OneArchiveIsReadAloneWhateverShadowsItsNames) {
  // The second archive's newer arm.fbi and a loose disk copy of only1.txt shadow the first
  // archive's entries in the search.
  QovaBundle* first = QovaFileSystem::Mount(m_first.c_str(), true);
  ASSERT_NE(QovaFileSystem::Mount(m_second.c_str(), true), nullptr);
  ASSERT_NE(first, nullptr);
  // The loose file lands where the search for disk files finds it, ahead of both archives.
  MakeTree("", {{"only1.txt", "loose disk file"}});
  // The search finds the disk file and the newer copy in the second archive ...
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenRead("only1.txt")), "loose disk file");
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenRead("units\\arm.fbi")), "new arm");
  // ... the first archive's own entries stay reachable.
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenFromBundle(first, "ONLY1.TXT")), "only in the first");
  int32_t size = 0;
  // LoadFileFromBundle returns a heap block that HeapBytes takes over, and gives the length
  // through size.
  HeapBytes arm(
      static_cast<uint8_t*>(QovaFileSystem::LoadFileFromBundle(first, "units\\arm.fbi", &size)));
  ASSERT_TRUE(arm);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(arm.get()), size_t(size)), "old arm");
  EXPECT_EQ(QovaFileSystem::OpenFromBundle(first, "gamedata\\nothere.tdf"), nullptr);
  EXPECT_EQ(QovaFileSystem::LoadFileFromBundle(first, "nothere", &size), nullptr);
  // A miss returns null and sets size to -1, as LoadFile does.
  EXPECT_EQ(size, -1);
  // Once unmounted the archive is not followed, even though the pointer is known.
  QovaFileSystem::Unmount(first);
  // OpenFromBundle follows a bundle only while it is mounted, so the old pointer yields null.
  EXPECT_EQ(QovaFileSystem::OpenFromBundle(first, "only1.txt"), nullptr);
  EXPECT_EQ(QovaFileSystem::OpenFromBundle(nullptr, "only1.txt"), nullptr);
}

TEST_F(VfsSearch, UnmountPathTakesDownEveryMountOfThatFile) {
  ASSERT_NE(QovaFileSystem::Mount(m_first.c_str(), true), nullptr);
  // A relative path naming the same archive file mounts a second, separate bundle.
  ASSERT_NE(QovaFileSystem::Mount("first.qva", false), nullptr);  // the same file, relative
  QovaBundle* second = QovaFileSystem::Mount(m_second.c_str(), true);
  ASSERT_NE(second, nullptr);
  QovaFile* open = QovaFileSystem::OpenRead("only1.txt");
  ASSERT_NE(open, nullptr);
  // Both bundles made from first.qva are removed by one call.
  QovaFileSystem::UnmountPath("FIRST.QVA");  // names resolve without regard to case
  EXPECT_EQ(QovaFileSystem::OpenRead("only1.txt"), nullptr);
  EXPECT_EQ(ReadAll(open), "only in the first");  // a file already open stays readable
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenFromBundle(second, "same.txt")), "second");
  // Paths that match no mount, and null, change nothing; the second archive stays mounted.
  QovaFileSystem::UnmountPath("missing.qva");
  QovaFileSystem::UnmountPath(nullptr);
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenRead("same.txt")), "second");
}

TEST_F(VfsSearch, UnmountGivesANameBackToTheOtherArchives) {
  ASSERT_NE(QovaFileSystem::Mount(m_first.c_str(), false), nullptr);
  QovaBundle* second = QovaFileSystem::Mount(m_second.c_str(), false);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenRead("units\\arm.fbi")), "new arm");
  // Once the second archive is gone, its names fall back to the first archive's copies.
  QovaFileSystem::Unmount(second);
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenRead("UNITS\\Arm.fbi")), "old arm");
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenRead("same.txt")), "first");
  // Mounted again, the second archive is last in the list. The tie on same.txt still goes to the
  // first archive, while the newer arm.fbi comes back from the second.
  ASSERT_NE(QovaFileSystem::Mount(m_second.c_str(), false), nullptr);  // mounted last again
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenRead("same.txt")), "first");
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenRead("units\\arm.fbi")), "new arm");
}

// Names equal but for case can sit side by side in an archive packed on Linux: the
// first in stored order answers, and a folder that an earlier one shadows is never
// entered, whether the archive is asked directly or through the search.
TEST_F(VfsFixture, NamesEqualButForCaseAnswerWithTheFirstStored) {
  // Which spelling is stored first is read back from Root below rather than assumed.
  const std::string path = MakeArchive("twins.qva", {{"Twin.txt", "upper"},
                                                     {"twin.txt", "lower"},
                                                     {"Sub\\a.txt", "in Sub"},
                                                     {"sub\\b.txt", "in sub"}});
  QovaBundle* bundle = QovaFileSystem::Mount(path.c_str(), false);
  ASSERT_NE(bundle, nullptr);
  const QovaFolder& root = bundle->Root();
  // The twins stay separate entries in the root, for files and folders alike.
  ASSERT_EQ(root.files.size(), 2u);
  ASSERT_EQ(root.folders.size(), 2u);
  const QovaEntry& firstTwin = root.files[0];
  // FindEntry returns a pointer into the bundle's own tree, so comparing addresses proves it found
  // the first stored twin.
  EXPECT_EQ(bundle->FindEntry("TWIN.TXT"), &firstTwin);
  // The expected text follows from whichever twin is stored first.
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenRead("tWiN.txt")),
            firstTwin.name == "Twin.txt" ? "upper" : "lower");

  const bool upperFirst = root.folders[0].name == "Sub";
  const char* reachable = upperFirst ? "SUB\\a.txt" : "SUB\\b.txt";
  const char* shadowed = upperFirst ? "sub\\b.txt" : "Sub\\a.txt";
  EXPECT_EQ(bundle->FindEntry(reachable), &root.folders[0].files[0]);
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenRead(reachable)), upperFirst ? "in Sub" : "in sub");
  // The second folder differs from the first only in case, so a path through it resolves into the
  // first folder, where the file is absent.
  EXPECT_EQ(bundle->FindEntry(shadowed), nullptr);
  EXPECT_EQ(QovaFileSystem::OpenRead(shadowed), nullptr);
  // Asked below the second folder itself, the archive still finds its file.
  EXPECT_EQ(bundle->FindEntry(upperFirst ? "b.txt" : "a.txt", &root.folders[1]),
            &root.folders[1].files[0]);
}

TEST_F(VfsSearch, FilesOpenAtShutdownStayReadableUntilClosed) {
  ASSERT_NE(QovaFileSystem::Mount(m_first.c_str(), false), nullptr);
  QovaFile* file = QovaFileSystem::OpenRead("only1.txt");
  ASSERT_NE(file, nullptr);
  // Shutdown takes down the file system and clears the app's pointer, while the open file keeps
  // its archive alive.
  GameApp::Shutdown(m_app);
  EXPECT_EQ(m_app.fileSystem, nullptr);
  EXPECT_EQ(ReadAll(file), "only in the first");  // closing frees the archive
}

TEST_F(VfsSearch, TwoThreadsReadOneArchiveThatIsNotKeptOpen) {
  ASSERT_NE(QovaFileSystem::Mount(m_first.c_str(), false), nullptr);
  // Each reader opens and reads its own name 200 times and counts any read that does not match.
  // Each thread has its own counter, so no counter is shared.
  const auto reader = [](const char* name, const char* expected, int* mismatches) {
    for (int i = 0; i < 200; ++i)
      if (ReadAll(QovaFileSystem::OpenRead(name)) != expected) ++*mismatches;
  };
  int mismatchesA = 0, mismatchesB = 0;
  // The two threads read different entries of the same bundle at the same time.
  std::thread a(reader, "units\\arm.fbi", "old arm", &mismatchesA);
  std::thread b(reader, "only1.txt", "only in the first", &mismatchesB);
  a.join();
  b.join();
  EXPECT_EQ(mismatchesA, 0);
  EXPECT_EQ(mismatchesB, 0);
}

TEST_F(VfsFixture, CdRomFromTheEnvironmentMountsAsDriveD) {
  MakeTree("cd", {});
  const std::string archive = MakeArchive("cd/data.qva", {{"maps\\one.tdf", "on the cd"}});
  // VENDRAK_CDROM names a folder that then stands in as the CD-ROM drive.
  setenv("VENDRAK_CDROM", Path("cd").c_str(), 1);
  // FindCdRomDrive looks at the letters after the one given: from C it finds D, and from D or Z it
  // finds none and returns 0.
  EXPECT_EQ(QovaFileSystem::FindCdRomDrive('C'), 'D');
  EXPECT_EQ(QovaFileSystem::FindCdRomDrive('1'), 'D');  // not a letter: from A
  EXPECT_EQ(QovaFileSystem::FindCdRomDrive('D'), 0);
  EXPECT_EQ(QovaFileSystem::FindCdRomDrive('Z'), 0);
  // Drive D maps to the folder named by the variable, and DATA.QVA matches data.qva without regard
  // to case.
  ASSERT_NE(QovaFileSystem::Mount("D:\\DATA.QVA", true), nullptr);
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenRead("maps\\one.tdf")), "on the cd");
  EXPECT_NE(QovaFileSystem::GetVolumeSerial('D'), 0u);
  EXPECT_EQ(QovaFileSystem::ChangeDrive("D"), 0);
  // Two bytes hold the drive letter and its terminating NUL.
  char drive[2];
  QovaFileSystem::GetDrive(drive);
  EXPECT_STREQ(drive, "D");
  // The variable is removed so that later tests see no CD-ROM drive.
  unsetenv("VENDRAK_CDROM");
}

TEST_F(VfsFixture, WholeFileOperations) {
  MakeTree("", {{"empty.bin", ""}, {"five.txt", "12345"}});
  int32_t size = 0;
  // An empty file loads nothing: LoadFile returns null with size -1, as for a file that is not
  // found.
  EXPECT_EQ(QovaFileSystem::LoadFile("empty.bin", &size), nullptr);
  EXPECT_EQ(size, -1);
  void* block = QovaFileSystem::LoadFile("five.txt", &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(std::memcmp(block, "12345", 5), 0);
  // The block from LoadFile is freed with Vendrak_Free.
  Vendrak_Free(block);

  char buffer[5];
  // LoadFileInto refuses a file larger than the room given, and on success returns the buffer it
  // was passed.
  EXPECT_EQ(QovaFileSystem::LoadFileInto("five.txt", buffer, 4),
            nullptr);  // larger than the buffer
  EXPECT_EQ(QovaFileSystem::LoadFileInto("five.txt", buffer, 5), buffer);
  char range[2];
  // ReadRange takes a start offset and then a count: offset 3 and count 2 of "12345" give "45".
  EXPECT_EQ(QovaFileSystem::ReadRange("five.txt", range, 3, 2), range);
  EXPECT_EQ(std::string(range, 2), "45");
  EXPECT_EQ(QovaFileSystem::ReadRange("five.txt", range, 5, 2), nullptr);  // nothing left to read
  EXPECT_EQ(QovaFileSystem::GetFileLength("five.txt"), 5);
  // A missing file reports length 0.
  EXPECT_EQ(QovaFileSystem::GetFileLength("none.txt"), 0);

  // Two full pieces of the copy buffer and a half.
  const std::vector<uint8_t> big = noise(131072 * 5 / 2, 7);
  writeBytes(Path("big.bin"), big);
  QovaFile* target = QovaFileSystem::OpenWrite("copy.bin");
  ASSERT_NE(target, nullptr);
  // CopyFile returns the number of bytes copied, 327680 here.
  EXPECT_EQ(QovaFileSystem::CopyFile(target, "big.bin"), int32_t(big.size()));
  QovaFileSystem::Close(target);
  EXPECT_EQ(readBytes(Path("copy.bin")), big);

  EXPECT_EQ(QovaFileSystem::WriteFile("written.txt", "abc", 3), 3);
  EXPECT_EQ(QovaFileSystem::Rename("written.txt", "five.txt"), -1);  // never replaces
  EXPECT_EQ(QovaFileSystem::Rename("written.txt", "moved.txt"), 0);
  EXPECT_EQ(QovaFileSystem::Remove("moved.txt"), 0);
  // A second Remove finds nothing and returns -1.
  EXPECT_EQ(QovaFileSystem::Remove("moved.txt"), -1);
}

namespace {

// A file that claims ten bytes and hands out four, as a file cut short while it is
// read would.
class ShortFile : public QovaFile {
 public:
  ShortFile() : QovaFile("short.bin") {}
  QovaBundle* GetBundle() override { return nullptr; }
  int32_t Seek(int32_t) override { return 0; }
  int32_t Tell() override { return 0; }
  int32_t GetLength() override { return 10; }
  int32_t Read(void* buffer, int32_t) override {
    std::memcpy(buffer, "four", 4);
    return 4;
  }
  int32_t Write(const void*, int32_t) override { return -1; }
};

}  // namespace

TEST_F(VfsFixture, ShortReadLoadsNothing) {
  ShortFile file;
  int32_t size = 0;
  // LoadOpenFile refuses the result when Read returns fewer bytes than GetLength promised, here 4
  // of 10, and sets size to -1.
  EXPECT_EQ(QovaFileSystem::LoadOpenFile("short.bin", &file, &size), nullptr);
  EXPECT_EQ(size, -1);
}

TEST_F(VfsFixture, DiskFilesSeekTellAndAppend) {
  QovaFile* file = QovaFileSystem::OpenWrite("log.txt");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(QovaFileSystem::Write(file, "hello", 5), 5);
  // Seek returns the new position.
  EXPECT_EQ(QovaFileSystem::Seek(file, 1), 1);
  EXPECT_EQ(QovaFileSystem::Tell(file), 1);
  // Seek with -1 moves to the end and returns the length, 5 here.
  EXPECT_EQ(QovaFileSystem::Seek(file, -1), 5);
  EXPECT_FALSE(QovaFileSystem::IsInBundle(file));
  QovaFileSystem::Close(file);
  // OpenAppend keeps the five bytes already written and adds after them.
  file = QovaFileSystem::OpenAppend("log.txt");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(QovaFileSystem::Write(file, "!", 1), 1);
  QovaFileSystem::Close(file);
  EXPECT_EQ(ReadAll(QovaFileSystem::OpenRead("log.txt")), "hello!");
}

TEST_F(VfsFixture, FoldersAndStartFolder) {
  char start[256];
  QovaFileSystem::GetStartDirectory(start);
  // The start folder is reported with a drive letter, C here.
  EXPECT_EQ(start[0], 'C');
  // MakePath accepts both separators and creates every missing folder along the way.
  EXPECT_EQ(QovaFileSystem::MakePath("a\\b/c"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(Path("a/b/c")));
  EXPECT_EQ(QovaFileSystem::SetCurrentDirectory("a\\b"), 0);
  char current[256];
  QovaFileSystem::GetCurrentDirectory(current);
  // The current folder is reported as it was set: relative, and with backslashes.
  EXPECT_STREQ(current, "a\\b");
  // RemoveDirectory resolves against the current folder a\b, so it removes a\b\c. A second call
  // finds nothing and returns -1.
  EXPECT_EQ(QovaFileSystem::RemoveDirectory("c"), 0);
  EXPECT_EQ(QovaFileSystem::RemoveDirectory("c"), -1);
  EXPECT_EQ(QovaFileSystem::ReturnToStartDirectory(), 0);
  // Back in the start folder, a is reachable again by its relative name.
  EXPECT_TRUE(std::filesystem::exists("a"));
}

TEST(QovaFileSystemNames, PlainFileNames) {
  const std::pair<const char*, bool> cases[] = {
      {"armtank", true},   {"a..b", true},       {"duel map", true}, {"units\\arm", false},
      {"maps/one", false}, {"..", false},        {".", false},       {"", false},
      {"C:boot", false},   {"tab\there", false}, {nullptr, false},
  };
  // A plain file name is one non-empty component with no separator, drive colon or control
  // character, and is not . or ... Dots inside a name, as in a..b, are allowed, and null is
  // refused.
  for (const auto& [name, plain] : cases)
    EXPECT_EQ(QovaFileSystem::IsPlainFileName(name), plain) << (name ? name : "(null)");
}

TEST(QovaFileSystemNames, PlainDataNames) {
  const std::pair<const char*, bool> cases[] = {
      {"units\\arm.fbi", true}, {"maps/one.tdf", true},  {"a..b.txt", true},
      {"..\\secret", false},    {"units\\..\\x", false}, {"C:\\boot.ini", false},
      {"\\etc\\passwd", false}, {"/etc/passwd", false},  {"", false},
      {"bad\nname", false},     {"units\\..", false},
  };
  // A plain data name is a relative path that may use either separator, but has no .. component,
  // leading separator, drive or control character. a..b.txt passes because its .. is not a whole
  // component.
  for (const auto& [name, plain] : cases)
    EXPECT_EQ(QovaFileSystem::IsPlainDataName(name), plain) << name;
}
