/*
 * Checks how QovaFileSystem lists files. It tests FindFirst/FindNext enumeration over mounted
 * archives, the current disk folder and an override search path. It also covers ListDirectory
 * output written into NUL-separated buffers, SortNameList, and the path-string helpers. The
 * fixture tests build their content with MakeArchive, MakeTree and Path. The two helpers below
 * turn an enumeration or a buffer into vectors that can be compared in one expectation. The
 * expectations fix the merge rules: names come out lowercase, a disk file beats an archive entry,
 * a newer archive entry beats an older one, the first mount wins a tie, and a file beats a folder.
 */
#include "gamefs/qovabundle.h"
#include "gamefs/qovafilesystem.h"
#include "gamefs/tests/vfstestfixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace gamefstest;

namespace {

// A copy of the QovaFindRecord fields, taken at once because every FindNext call overwrites the
// same record.
struct Listed {
  std::string name;
  uint32_t attrib;
  uint32_t size;
  int64_t timeWrite;
};

// Runs one full enumeration, with FindFirstAll when all is set and FindFirst otherwise. A null
// handle means nothing matched, so the result is empty and there is nothing to close. The do/while
// stores the first match before calling FindNext, which returns 0 for as long as it has filled in
// another record.
std::vector<Listed> listAll(const char* pattern, bool all = false) {
  std::vector<Listed> out;
  QovaFindRecord record;
  QovaFindHandle* handle = all ? QovaFileSystem::FindFirstAll(pattern, record)
                               : QovaFileSystem::FindFirst(pattern, record);
  if (!handle) return out;
  do out.push_back({record.name, record.attrib, record.size, record.timeWrite});
  while (QovaFileSystem::FindNext(handle, record) == 0);
  // Once the enumeration is exhausted, a further FindNext must still report -1 rather than start
  // over. Only after that is the handle closed.
  EXPECT_EQ(QovaFileSystem::FindNext(handle, record), -1);
  QovaFileSystem::FindClose(handle);
  return out;
}

// The entries of a NUL-separated list.
std::vector<std::string> entries(const char* buffer, int32_t count) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < count; ++i) {
    // Each string is read up to the next NUL, and the pointer then skips that terminator. With
    // "a\0bb\0" and count 2 this gives "a", moves on 2 bytes, then gives "bb". Nothing checks the
    // end of the buffer, so count must not exceed the entries present.
    out.emplace_back(buffer);
    buffer += out.back().size() + 1;
  }
  return out;
}

}  // namespace

class QovaListing : public VfsFixture {};

// The disk copy wins even though its write time (100) is older than the archive's (5000). It also
// differs in case, which shows the match ignores case, and it is listed lowercase with the 11
// bytes of "on disk now".
TEST_F(QovaListing, DiskRecordsReplaceArchiveRecordsOfTheSameName) {
  ASSERT_NE(
      QovaFileSystem::Mount(MakeArchive("a.qva", {{"data.tdf", "archived", 5000}}).c_str(), false),
      nullptr);
  MakeTree("", {{"Data.TDF", "on disk now", 100}});
  const auto listed = listAll("*.tdf");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "data.tdf");
  EXPECT_EQ(listed[0].size, 11u);
  EXPECT_EQ(listed[0].timeWrite, 100);
}

// Archive a has "thing" only as a folder, through thing\inside.txt, while b has THING as a file.
// old.txt has time 50 in a and 60 in b. tie.txt has time 50 in both, with 5 bytes in a and 3 bytes
// in b.
TEST_F(QovaListing, ArchivesMergeByNewestAndAFileBeatsAFolder) {
  ASSERT_NE(QovaFileSystem::Mount(MakeArchive("a.qva", {{"thing\\inside.txt", "x", 10},
                                                        {"old.txt", "a", 50},
                                                        {"tie.txt", "first", 50}})
                                      .c_str(),
                                  false),
            nullptr);
  ASSERT_NE(QovaFileSystem::Mount(MakeArchive("b.qva", {{"THING", "a file", 1},
                                                        {"Old.txt", "newer", 60},
                                                        {"tie.txt", "2nd", 50}})
                                      .c_str(),
                                  false),
            nullptr);
  // An empty disk folder as the current directory means only archive records, plus "." and "..",
  // are listed.
  MakeTree("empty", {});
  ASSERT_EQ(QovaFileSystem::ChangeDirectory(Path("empty").c_str()), 0);
  const auto listed = listAll("*.*");
  std::vector<std::string> names;
  for (const Listed& l : listed) names.push_back(l.name);
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "old.txt", "thing", "tie.txt"}));
  EXPECT_EQ(listed[2].size, 5u);                                    // the newer copy
  EXPECT_EQ(listed[3].attrib, QovaFindRecord::kAttributeReadOnly);  // the file, not the folder
  EXPECT_EQ(listed[4].size, 5u);                                    // tie: the first mount
  // The dot entries are not counted, so the three merged names give 3. The same three names give 0
  // when the flag is true.
  EXPECT_EQ(QovaFileSystem::CountFiles("*", false), 3);
  EXPECT_EQ(QovaFileSystem::CountFiles("*", true), 0);
  std::vector<RefString> files;
  QovaFileSystem::ListFiles("*", files);
  EXPECT_EQ(files.size(), 3u);
}

// The cwd copy of units.txt ("current", time 10) is replaced by the override folder's UNITS.TXT,
// which is 13 bytes at time 20. It shows as the last of the two records.
TEST_F(QovaListing, OverrideFolderRecordsComeLastAndWin) {
  MakeTree("cwd", {{"units.txt", "current", 10}, {"only.txt", "x", 10}});
  MakeTree("over", {{"UNITS.TXT", "override copy", 20}});
  ASSERT_EQ(QovaFileSystem::ChangeDirectory(Path("cwd").c_str()), 0);
  QovaFileSystem::SetSearchPath(Path("over").c_str());
  const auto listed = listAll("*.txt", true);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].name, "units.txt");
  EXPECT_EQ(listed[1].size, 13u);
  EXPECT_EQ(listed[1].timeWrite, 20);
}

// A pattern that matches nothing and a pattern inside a folder that does not exist both give a
// null handle. FindClose accepts that null and returns 0.
TEST_F(QovaListing, NothingMatchingGivesNoHandle) {
  QovaFindRecord record;
  EXPECT_EQ(QovaFileSystem::FindFirst("*.nothing", record), nullptr);
  EXPECT_EQ(QovaFileSystem::FindFirst("missing\\*", record), nullptr);
  EXPECT_EQ(QovaFileSystem::FindClose(nullptr), 0);
}

// Archive entries under maps merge with the disk file maps\deep\three.TDF. The result holds full
// backslash paths, lowercased and ordered as shown, and x.txt is filtered out by the pattern.
TEST_F(QovaListing, RecursiveListingFollowsFoldersOfArchivesAndDisk) {
  ASSERT_NE(QovaFileSystem::Mount(MakeArchive("a.qva", {{"maps\\one.tdf", "1"},
                                                        {"maps\\deep\\two.tdf", "2"},
                                                        {"maps\\x.txt", ""}})
                                      .c_str(),
                                  false),
            nullptr);
  MakeTree("", {{"maps\\deep\\three.TDF", "3"}});
  std::vector<RefString> paths;
  QovaFileSystem::ListFilesRecursive("maps", "*.tdf", paths);
  std::vector<std::string> got(paths.begin(), paths.end());
  EXPECT_EQ(got, (std::vector<std::string>{"maps\\deep\\three.tdf", "maps\\deep\\two.tdf",
                                           "maps\\one.tdf"}));
}

// With these arguments, folders come first, lowercased and marked with a leading backslash, with
// "<DIR>" in the sizes buffer. Files follow, sorted by name, with their byte counts. The dotted
// .hidden.zmp does not appear.
TEST_F(QovaListing, ListDirectoryPutsFoldersFirstAndSorts) {
  MakeTree("", {{"b.zmp", "bb", 300},
                {"A.zmp", "a", 200},
                {"c.zmp", "ccc", 100},
                {"Zeta\\x", "", 1},
                {"alpha\\x", "", 1},
                {".hidden.zmp", "", 1}});
  char names[256];
  char sizes[256];
  int32_t count = QovaFileSystem::ListDirectory("*.zmp", names, sizeof names, sizes, sizeof sizes,
                                                true, false, 2);
  EXPECT_EQ(entries(names, count),
            (std::vector<std::string>{"\\alpha", "\\zeta", "a.zmp", "b.zmp", "c.zmp"}));
  EXPECT_EQ(entries(sizes, count), (std::vector<std::string>{"<DIR>", "<DIR>", "1", "2", "3"}));

  // These arguments give no folders, names without their extension, and write-time order: c (100),
  // a (200), b (300).
  count = QovaFileSystem::ListDirectory("*.zmp", names, sizeof names, nullptr, 0, false, true, 1);
  EXPECT_EQ(entries(names, count), (std::vector<std::string>{"c", "a", "b"}));  // oldest first
  // "c\0a\0b\0" fills 6 bytes, and byte 6 holds one more NUL that closes the list.
  EXPECT_EQ(names[std::strlen("c") + std::strlen("a") + std::strlen("b") + 3], '\0');

  // Only what fits, with room for the closing NUL.
  count = QovaFileSystem::ListDirectory("*.zmp", names, 14, nullptr, 0, false, false, 0);
  // "a.zmp\0b.zmp\0" takes 12 bytes and the closing NUL makes 13. Adding "c.zmp\0" would need 19,
  // more than the 14 given, so the count stops at 2.
  EXPECT_EQ(entries(names, count), (std::vector<std::string>{"a.zmp", "b.zmp"}));
}

TEST_F(QovaListing, ListDirectoryFoldersComeFromThePatternsFolderAndArchives) {
  ASSERT_NE(
      QovaFileSystem::Mount(MakeArchive("a.qva", {{"maps\\packed\\x.tdf", "p"}}).c_str(), false),
      nullptr);
  MakeTree("", {{"maps\\sub\\y.tdf", ""},
                {"maps\\old.v1\\z.tdf", ""},
                {"maps\\one.tdf", "1"},
                {"elsewhere\\w.tdf", ""}});
  char names[256];
  const int32_t count =
      QovaFileSystem::ListDirectory("maps\\*.tdf", names, sizeof names, nullptr, 0, true, false, 2);
  // Folders come from maps on disk (sub) and from the archive (packed). Neither the dotted old.v1
  // nor elsewhere, which is outside maps, is listed.
  EXPECT_EQ(entries(names, count), (std::vector<std::string>{"\\packed", "\\sub", "one.tdf"}));
}

// The folder entries "\aa" and "\zz" sort first. "b" (index 0) stays ahead of "B" (index 3), so
// equal names keep their order. The second list is permuted in step: "\aa" came from index 4 and
// so takes "5", "\zz" takes "2", and so on.
TEST(QovaNameList, SortIsStableWithFoldersFirst) {
  char names[] = "b\0\\zz\0a\0B\0\\aa\0";
  char second[] = "1\0002\0003\0004\0005\0";
  QovaFileSystem::SortNameList(names, second, nullptr, 5);
  EXPECT_EQ(entries(names, 5), (std::vector<std::string>{"\\aa", "\\zz", "a", "b", "B"}));
  EXPECT_EQ(entries(second, 5), (std::vector<std::string>{"5", "2", "3", "1", "4"}));

  char keyed[] = "x\ny\nz\n";
  int64_t keys[] = {5, 1, 5};
  // Sorting is by key here: y (key 1) first, then x and z (both 5) in their original order. The
  // keys array is sorted in place along with the names.
  QovaFileSystem::SortNameList(keyed, nullptr, keys, 3);
  EXPECT_EQ(entries(keyed, 3), (std::vector<std::string>{"y", "x", "z"}));
  EXPECT_EQ(keys[0], 1);
  EXPECT_EQ(keys[2], 5);

  // Long names sort as well as short ones.
  std::string longNames = std::string(600, 'b') + '\0' + std::string(400, 'a') + '\0';
  // The 400-byte name must end up first, in place, within the same 1002-byte buffer.
  QovaFileSystem::SortNameList(longNames.data(), nullptr, nullptr, 2);
  EXPECT_EQ(longNames.substr(0, 400), std::string(400, 'a'));
}

TEST(QovaNameList, PathUtilities) {
  char out[32];
  const std::pair<const char*, const char*> replaced[] = {
      {"dir.d\\file", "dir.d\\file.pcx"}, {"a.b.c", "a.b.pcx"}, {"plain", "plain.pcx"}};
  // Only a dot after the last backslash counts as an extension. dir.d\file therefore gains ".pcx",
  // and a.b.c loses only ".c".
  for (const auto& [path, expected] : replaced) {
    ASSERT_TRUE(QovaFileSystem::ReplaceExtension(path, out, sizeof out, "pcx"));
    EXPECT_STREQ(out, expected);
  }
  // "a_rather_long_name_indeed.pcx" needs 30 bytes with its NUL, more than 16, so the call fails
  // and leaves out empty.
  EXPECT_FALSE(QovaFileSystem::ReplaceExtension("a_rather_long_name_indeed.txt", out, 16, "pcx"));
  EXPECT_STREQ(out, "");

  char text[32] = "maps\\a.zmp";
  // StripFileName keeps the trailing backslash, and a name with no backslash is left as it is.
  QovaFileSystem::StripFileName(text);
  EXPECT_STREQ(text, "maps\\");
  std::strcpy(text, "a.zmp");
  QovaFileSystem::StripFileName(text);
  EXPECT_STREQ(text, "a.zmp");
  std::strcpy(text, "dir.d\\file");
  QovaFileSystem::StripExtension(text);
  EXPECT_STREQ(text, "dir");
  std::strcpy(text, "maps\\deep\\a.zmp");
  QovaFileSystem::StripPath(text);
  EXPECT_STREQ(text, "a.zmp");
  EXPECT_TRUE(QovaFileSystem::HasDot("a.b"));
  EXPECT_FALSE(QovaFileSystem::HasDot("ab"));
}

TEST_F(QovaListing, LocalizedPathPrefersAnExistingLanguageVariant) {
  MakeTree("", {{"text-de\\help.txt", "Hilfe"}});
  char out[64];
  // text-de\help.txt exists on disk, so the language variant is chosen and the extension is
  // replaced with txt.
  ASSERT_TRUE(QovaFileSystem::LocalizedPath("de", out, sizeof out, "text", "help.doc", "txt"));
  EXPECT_STREQ(out, "text-de\\help.txt");
  // No text-fr folder exists, so the plain folder is used.
  ASSERT_TRUE(QovaFileSystem::LocalizedPath("fr", out, sizeof out, "text", "help.doc", "txt"));
  EXPECT_STREQ(out, "text\\help.txt");
  // With a null language and an empty extension, the given name keeps its own .doc extension.
  ASSERT_TRUE(QovaFileSystem::LocalizedPath(nullptr, out, sizeof out, "text", "help.doc", ""));
  EXPECT_STREQ(out, "text\\help.doc");
}
