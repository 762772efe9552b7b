/*
 * Tests the file layer that takes Windows-style paths. Every path here is "C:" followed by the
 * temporary folder and a name, and existing names are found without regard to case. The tests
 * cover renaming without replacing, refusing folders as files, seeing and following symbolic
 * links, and the File open modes. They also cover the whole-file helpers, replacing writes that
 * leave no temporary files behind, read-only flags and file times, and conversion to Windows file
 * times. Finally, they check how a failed write's errno and reason text reach the caller.
 */
#include "platform/os/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>

#include "platform/os/find.h"
#include "testsupport/files.h"
#include "testsupport/tempfolder.h"

namespace os {
namespace {

using testsupport::readText;
using testsupport::TempFolder;

// Builds the Windows-style path that the os functions take. tmp.path() ends in a separator, so the
// name is appended directly.
std::string win(const TempFolder& tmp, const std::string& name) {
  return "C:" + tmp.path() + name;
}

// renameNoReplace fails with EEXIST rather than overwrite, and the occupied target keeps its
// contents. The source is found without regard to case, but the target is created with the exact
// spelling given.
TEST(Files, RenameNeverReplaces) {
  TempFolder tmp;
  tmp.write("old.txt", "old");
  tmp.write("taken.txt", "keep me");
  tmp.write("Dir/x");
  EXPECT_FALSE(renameNoReplace(win(tmp, "old.txt"), win(tmp, "taken.txt")));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(readText(tmp / "taken.txt"), "keep me");
  // A target differing only in case is a new name on this file system.
  EXPECT_TRUE(renameNoReplace(win(tmp, "OLD.TXT"), win(tmp, "New.txt")));
  EXPECT_EQ(readText(tmp / "New.txt"), "old");
  EXPECT_FALSE(fileExists(win(tmp, "old.txt")));
  // "dir" finds the folder "Dir", and the moved folder is then found again as "moved".
  EXPECT_TRUE(renameNoReplace(win(tmp, "dir"), win(tmp, "Moved")));
  EXPECT_TRUE(isFolder(win(tmp, "moved")));
  // A missing source fails even though the target name is free.
  EXPECT_FALSE(renameNoReplace(win(tmp, "absent"), win(tmp, "other")));
}

// Every mode, including OpenAlways, which would otherwise create the file, must refuse a path
// naming a folder and leave the File closed. readFile likewise returns nothing for a folder.
TEST(Files, FoldersDoNotOpenAsFiles) {
  TempFolder tmp;
  tmp.write("Folder/inner");
  for (OpenMode mode : {OpenMode::Read, OpenMode::ReadWrite, OpenMode::OpenAlways}) {
    File file;
    EXPECT_FALSE(file.open(win(tmp, "folder"), mode));
    EXPECT_FALSE(file.isOpen());
  }
  EXPECT_FALSE(readFile(win(tmp, "Folder"), 1000));
}

// isSymbolicLink looks at the link itself, so it is true even for a dangling link, while isFolder
// follows the link.
TEST(Files, SymbolicLinksAreSeenNotFollowed) {
  TempFolder tmp;
  std::filesystem::create_directory(tmp.path() + "real");
  std::filesystem::create_directory_symlink(tmp.path() + "real", tmp.path() + "linked");
  std::filesystem::create_symlink(tmp.path() + "gone", tmp.path() + "dangling");
  EXPECT_TRUE(isSymbolicLink(win(tmp, "linked")));
  EXPECT_TRUE(isSymbolicLink(win(tmp, "dangling")));
  EXPECT_TRUE(isFolder(win(tmp, "linked")));  // the other tests follow it
  EXPECT_FALSE(isSymbolicLink(win(tmp, "real")));
  EXPECT_FALSE(isSymbolicLink(win(tmp, "missing")));
}

// A chain of links, relative and absolute, through a linked folder, ends at the file's
// own folder and name; links that lead to nothing keep the name they give, as the
// kernel reads it (a name differing in case from a file there is another name, a
// backslash is part of a name); links that end at a folder, lead into one that is not
// there or go round in a circle say so.
TEST(Files, LinksAreFollowedToWhereTheyEnd) {
  TempFolder tmp;
  const std::string root = tmp.path();
  tmp.write("real/file.zmp", "x");
  std::filesystem::create_directory_symlink(root + "real", root + "via");
  std::filesystem::create_symlink("via/file.zmp", root + "first");
  std::filesystem::create_symlink(root + "first", root + "chain");
  std::filesystem::create_symlink("real/../real/missing.zmp", root + "dangling");
  std::filesystem::create_symlink("gone/file.zmp", root + "nofolder");
  std::filesystem::create_symlink("via", root + "folder");
  std::filesystem::create_symlink("real/", root + "slash");
  std::filesystem::create_symlink("circle", root + "circle");
  std::filesystem::create_symlink("real/FILE.zmp", root + "cased");
  std::filesystem::create_symlink("real\\file.zmp", root + "backslashed");
  // Expected end of one link chain. folder ends in a separator and name is the last part. error is
  // the errno for a chain that cannot end at a file, with folder and name showing where the walk
  // stopped.
  struct Case {
    const char* link;
    std::string folder;
    std::string name;
    int error;
    bool exists;  // told where there is no error
  };
  const Case cases[] = {
      {"chain", root + "real/", "file.zmp", 0, true},
      {"dangling", root + "real/", "missing.zmp", 0, false},
      {"cased", root + "real/", "FILE.zmp", 0, false},
      {"backslashed", root, "real\\file.zmp", 0, false},
      {"nofolder", root + "gone/", "file.zmp", ENOENT, false},
      {"folder", root, "real", EISDIR, false},
      {"slash", root + "real/", "", EISDIR, false},
      {"circle", root, "circle", ELOOP, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const std::optional<FollowedLink> end = followLinks(win(tmp, c.link));
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->folder, c.folder);
    EXPECT_EQ(end->name, c.name);
    EXPECT_EQ(end->error, c.error);
    if (c.error == 0) {
      EXPECT_EQ(end->exists, c.exists);
    }
  }
  // followLinks gives no value for a path that is not a link, whether it names a real file or
  // nothing.
  EXPECT_FALSE(followLinks(win(tmp, "real/file.zmp")).has_value());
  EXPECT_FALSE(followLinks(win(tmp, "missing")).has_value());
}

// Walks one file through the modes. Read fails while the file is missing, and CreateNew creates
// it, then refuses once it exists under any case. OpenAlways reopens it, truncate cuts it to
// "hello" so that Append adds after that, and CreateAlways empties it.
TEST(Files, OpenModes) {
  TempFolder tmp;
  File file;
  EXPECT_FALSE(file.open(win(tmp, "a.bin"), OpenMode::Read));
  ASSERT_TRUE(file.open(win(tmp, "a.bin"), OpenMode::CreateNew));
  EXPECT_TRUE(file.write("hello world", 11));
  file.close();
  EXPECT_FALSE(
      file.open(win(tmp, "A.BIN"), OpenMode::CreateNew));  // the name resolves to the existing file
  ASSERT_TRUE(file.open(win(tmp, "A.BIN"), OpenMode::OpenAlways));
  EXPECT_EQ(file.size(), 11);
  EXPECT_EQ(file.seek(6, SeekFrom::Begin), 6);
  char word[5];
  EXPECT_TRUE(file.readExact(word, 5));
  EXPECT_EQ(std::string(word, 5), "world");
  // After "world" has been read the position is 11, the end of the file, so even one more byte is
  // too many.
  EXPECT_FALSE(file.readExact(word, 1));
  EXPECT_TRUE(file.truncate(5));
  file.close();
  ASSERT_TRUE(file.open(win(tmp, "a.bin"), OpenMode::Append));
  EXPECT_TRUE(file.write("!", 1));
  file.close();
  EXPECT_EQ(readText(tmp / "a.bin"), "hello!");
  ASSERT_TRUE(file.open(win(tmp, "a.bin"), OpenMode::CreateAlways));
  EXPECT_EQ(file.size(), 0);
}

TEST(Files, TruncateAndWholeFileHelpers) {
  TempFolder tmp;
  tmp.write("t.bin", "0123456789");
  EXPECT_TRUE(truncateFile(win(tmp, "T.BIN"), 4));
  EXPECT_EQ(fileSize(win(tmp, "t.bin")), 4u);
  EXPECT_TRUE(truncateFile(win(tmp, "t.bin"), 6));  // grows with zeros
  EXPECT_EQ(readText(tmp / "t.bin"), std::string("0123\0\0", 6));
  // readFile returns nothing for a file larger than the limit instead of a cut-off part, while a
  // limit equal to the size is enough.
  EXPECT_EQ(readFile(win(tmp, "t.bin"), 5), std::nullopt);  // over the caller's limit
  EXPECT_EQ(readFile(win(tmp, "t.bin"), 6)->size(), 6u);
}

// writeFileReplacing keeps the 0640 mode of the file it replaces. Afterwards only one plain file
// is left in the folder, so no temporary was left behind.
TEST(Files, ReplacingWriteKeepsModeAndLeavesNoTemporary) {
  TempFolder tmp;
  std::string path = tmp.write("save.dat", "previous");
  chmod(path.c_str(), 0640);
  const uint8_t data[] = {'n', 'e', 'w'};
  EXPECT_TRUE(writeFileReplacing(win(tmp, "SAVE.DAT"), data));
  EXPECT_EQ(readText(path), "new");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  FileFinder finder;
  FindRecord record;
  ASSERT_TRUE(finder.findFirst(win(tmp, "*"), record));
  int files = 0;
  do files += record.attributes & kAttributeFile ? 1 : 0;
  while (finder.findNext(record));
  EXPECT_EQ(files, 1);
  // A target folder that does not exist: failure, nothing written anywhere.
  EXPECT_FALSE(writeFileReplacing(win(tmp, "absent\\x.dat"), data));
}

// The temporary files beside the target: everything but the target itself.
int temporaries(const TempFolder& tmp) {
  FileFinder finder;
  FindRecord record;
  int count = 0;
  if (!finder.findFirst(win(tmp, "*"), record)) return 0;
  // The bool adds one for each plain file whose name is not map.tnt.
  do count += (record.attributes & kAttributeFile) && record.name != "map.tnt";
  while (finder.findNext(record));
  return count;
}

// ReplacingFile writes into a temporary beside the target, and only commit puts it in place.
// Destroying an uncommitted one removes the temporary and leaves the target as it was.
TEST(Files, AReplacingFileTakesEffectOnlyWhenCommitted) {
  TempFolder tmp;
  const std::string path = tmp.write("map.tnt", "previous");
  {
    ReplacingFile file;
    ASSERT_TRUE(file.open(win(tmp, "MAP.TNT")));
    EXPECT_TRUE(file.write("ab", 2));
    EXPECT_TRUE(file.write("cd", 2));
    EXPECT_EQ(readText(path), "previous");
    EXPECT_EQ(temporaries(tmp), 1);
    EXPECT_TRUE(file.commit());
  }
  EXPECT_EQ(readText(path), "abcd");
  EXPECT_EQ(temporaries(tmp), 0);
  {
    ReplacingFile abandoned;
    ASSERT_TRUE(abandoned.open(win(tmp, "map.tnt")));
    EXPECT_TRUE(abandoned.write("new", 3));
  }
  EXPECT_EQ(readText(path), "abcd");
  EXPECT_EQ(temporaries(tmp), 0);

  // A write the disk refuses (here the file-size limit) fails the whole file.
  signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  rlimit small = previous;
  small.rlim_cur = 4;
  // With the limit at 4 bytes, the first 4-byte write fits and the next goes past it. SIGXFSZ is
  // ignored, so the write fails with an error instead of ending the process. Once one write has
  // failed, every later write and the commit fail too.
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  ReplacingFile refused;
  ASSERT_TRUE(refused.open(win(tmp, "map.tnt")));
  EXPECT_TRUE(refused.write("1234", 4));
  EXPECT_FALSE(refused.write("5678", 4));
  EXPECT_FALSE(refused.write("9", 1));
  EXPECT_FALSE(refused.commit());
  // Restores the previous limit so later tests are not held to 4 bytes.
  setrlimit(RLIMIT_FSIZE, &previous);
  EXPECT_EQ(readText(path), "abcd");
  EXPECT_EQ(temporaries(tmp), 0);
}

TEST(Files, ReadOnlyMeansNoWriteBit) {
  TempFolder tmp;
  std::string path = tmp.write("r.txt");
  EXPECT_FALSE(isReadOnly(win(tmp, "r.txt")));
  EXPECT_EQ(fileAttributes(win(tmp, "r.txt")), kAttributeFile);
  EXPECT_TRUE(setReadOnly(win(tmp, "R.TXT"), true));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u);
  // Also true when running as root, where access(W_OK) would say writable.
  EXPECT_TRUE(isReadOnly(win(tmp, "r.txt")));
  EXPECT_EQ(fileAttributes(win(tmp, "r.txt")), kAttributeFile | kAttributeReadOnly);
  EXPECT_TRUE(setReadOnly(win(tmp, "r.txt"), false));
  EXPECT_FALSE(isReadOnly(win(tmp, "r.txt")));
  // An empty name gives the temporary folder itself. A missing path gives no value at all rather
  // than zero attributes.
  EXPECT_EQ(fileAttributes(win(tmp, "")), kAttributeFolder);
  EXPECT_EQ(fileAttributes(win(tmp, "missing")), std::nullopt);
  EXPECT_FALSE(setReadOnly(win(tmp, "missing"), true));
}

TEST(Files, TimesRoundTrip) {
  TempFolder tmp;
  tmp.write("t.txt");
  // Times are in nanoseconds: 1234567890 s plus 5 ns for access, and 987654321 s plus 700 ns for
  // write.
  const FileTimes wanted{1000000000LL * 1234567890 + 5, 1000000000LL * 987654321 + 700};
  EXPECT_TRUE(setFileTimes(win(tmp, "T.txt"), wanted));
  std::optional<FileTimes> got = fileTimes(win(tmp, "t.txt"));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->accessTime / 1000,
            wanted.accessTime / 1000);  // some file systems keep microseconds
  EXPECT_EQ(got->writeTime / 1000, wanted.writeTime / 1000);
  File file;
  ASSERT_TRUE(file.open(win(tmp, "t.txt"), OpenMode::ReadWrite));
  // Only the write time is checked after setting the times through an open File.
  EXPECT_TRUE(file.setTimes({0, 1000000000LL * 42}));
  EXPECT_EQ(file.times()->writeTime, 1000000000LL * 42);
}

TEST(Files, WindowsFileTimeConversion) {
  EXPECT_EQ(toWindowsFileTime(0), 116444736000000000ull);
  EXPECT_EQ(fromWindowsFileTime(116444736000000000ull), 0);
  // The value is a multiple of 100 ns, the step of a Windows file time, so the round trip loses
  // nothing.
  EXPECT_EQ(fromWindowsFileTime(toWindowsFileTime(1234567890123456700LL)), 1234567890123456700LL);
  // Damaged input does not overflow at either end.
  EXPECT_GT(fromWindowsFileTime(~uint64_t{0}), 0);
  EXPECT_LT(fromWindowsFileTime(0), 0);
  // Conversion keeps its order near the low end: 0 and 1000 convert in order.
  EXPECT_LE(fromWindowsFileTime(0), fromWindowsFileTime(1000));
}

// A failed write keeps its reason through the close that cleans up after it, and the
// reason reads as words for the user.
TEST(Files, AFailedWritesReasonOutlivesTheCloseAndReadsAsWords) {
  TempFolder tmp;
  File file;
  ASSERT_TRUE(file.open(win(tmp, "limited.bin"), OpenMode::CreateNew));
  // Saves the current limit so it can be restored right after the one write that needs the small
  // limit.
  const rlimit previous = [] {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    return limit;
  }();
  // SIGXFSZ would otherwise end the process when the write passes the 16-byte limit.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  const rlimit small{16, previous.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  const bool written = file.write(std::string(64, 'x').data(), 64);
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(written);
  // close succeeds, yet errno still holds EFBIG from the failed write.
  EXPECT_TRUE(file.close());
  EXPECT_EQ(errno, EFBIG);

  // Known errno values map to the layer's own wording. Other system values fall back to the
  // system's text, and a number the system does not know reads as "error" followed by the number.
  const std::pair<int, const char*> reasons[] = {
      {ENOSPC, "there is no space left on the disk"},
      {EPERM, "the folder or the file is write-protected"},
      {EROFS, "the disk is read-only"},
      {ENOENT, "no such file or folder"},
      {EFBIG, "the file would be larger than allowed"},
      {EXDEV, "invalid cross-device link"},  // the system's words, in English
      {99999, "error 99999"},
  };
  for (const auto& [number, reason] : reasons) EXPECT_EQ(errorReason(number), reason) << number;
}

}  // namespace
}  // namespace os
