#include "platform/os/confinedfolder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/os/find.h"
#include "platform/os/foldernames.h"
#include "testsupport/files.h"
#include "testsupport/tempfolder.h"

namespace os {
namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::TempFolder;

// A root to write below and, beside it, a folder an attacker wants written:
// links planted in the root lead there.
class Confined : public ::testing::Test {
 protected:
  void SetUp() override {
    m_tmp.write("root/Data/File.TXT", "kept");
    m_tmp.write("outside/victim.txt", "victim");
    fs::create_directory(m_tmp / "outside/emptysub");
    fs::create_directory_symlink(m_tmp / "outside", m_tmp / "root/linked");
    fs::create_symlink(m_tmp / "outside/victim.txt", m_tmp / "root/Data/planted.txt");
    ASSERT_TRUE(m_root.open("C:" + m_tmp / "root"));
  }
  bool outsideUntouched() {
    return readText(m_tmp / "outside/victim.txt") == "victim" &&
           fs::is_directory(m_tmp / "outside/emptysub") &&
           std::distance(fs::directory_iterator(m_tmp / "outside"), fs::directory_iterator()) == 2;
  }

  TempFolder m_tmp;
  ConfinedFolder m_root;
};

TEST_F(Confined, NamesResolveWithoutRegardToCaseAndNewOnesAreMadeAsSpelled) {
  File file;
  ASSERT_TRUE(m_root.openFile("data\\file.txt", OpenMode::Read, file));
  char text[8] = {};
  EXPECT_EQ(file.read(text, sizeof text), 4);
  EXPECT_STREQ(text, "kept");
  ASSERT_TRUE(m_root.openFile("DATA/New.Txt", OpenMode::CreateNew, file));
  EXPECT_TRUE(file.write("n", 1));
  file.close();
  EXPECT_EQ(readText(m_tmp / "root/Data/New.Txt"), "n");
  ASSERT_TRUE(m_root.createParentFolders("data\\Deep\\Er\\x.bin"));
  EXPECT_TRUE(fs::is_directory(m_tmp / "root/Data/Deep/Er"));
  EXPECT_EQ(m_root.attributes("data"), kAttributeFolder);
  EXPECT_EQ(m_root.attributes("DATA\\FILE.TXT"), kAttributeFile);
  EXPECT_EQ(m_root.attributes("data\\none"), std::nullopt);
}

TEST_F(Confined, PlantedLinksAreRefusedByEveryWriter) {
  File file;
  struct Attempt {
    const char* what;
    bool done;
  };
  const Attempt attempts[] = {
      {"file through a linked folder",
       m_root.openFile("linked\\victim.txt", OpenMode::CreateAlways, file)},
      {"new file through a linked folder",
       m_root.openFile("Linked\\new.txt", OpenMode::CreateNew, file)},
      {"file that is a link", m_root.openFile("data\\planted.txt", OpenMode::CreateAlways, file)},
      {"folder through a link", m_root.createFolders("linked\\sub")},
      {"move into a linked folder", m_root.rename("data\\file.txt", "linked\\moved.txt", false)},
      {"move out of a linked folder", m_root.rename("linked\\victim.txt", "data\\got.txt", true)},
      {"remove through a link", m_root.removeFile("linked\\victim.txt")},
      {"remove a folder through a link", m_root.removeFolder("linked\\emptysub")},
  };
  for (const Attempt& attempt : attempts) EXPECT_FALSE(attempt.done) << attempt.what;
  EXPECT_EQ(m_root.attributes("data\\planted.txt"), std::nullopt) << "a link is no file of ours";
  EXPECT_TRUE(outsideUntouched());
  EXPECT_EQ(readText(m_tmp / "root/Data/File.TXT"), "kept");
}

TEST_F(Confined, PathsLeavingTheFolderAreRefused) {
  File file;
  for (const char* path : {"..\\outside\\victim.txt", "data\\..\\..\\outside\\x", "\\etc\\passwd",
                           "C:\\x", "data\\.\\file.txt", ""}) {
    errno = 0;
    EXPECT_FALSE(m_root.openFile(path, OpenMode::CreateAlways, file)) << path;
    EXPECT_EQ(errno, EINVAL) << path;
  }
  EXPECT_TRUE(outsideUntouched());
}

TEST_F(Confined, RenameKeepsOrReplacesTheTargetAndMovesLinksAsLinks) {
  m_tmp.write("root/a.txt", "a");
  m_tmp.write("root/b.txt", "b");
  EXPECT_FALSE(m_root.rename("a.txt", "B.TXT", false));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(readText(m_tmp / "root/b.txt"), "b");
  ASSERT_TRUE(m_root.rename("A.TXT", "b.txt", true));
  EXPECT_EQ(readText(m_tmp / "root/b.txt"), "a");
  EXPECT_FALSE(fs::exists(m_tmp / "root/a.txt"));
  // A planted link is moved as the link: the victim is not written.
  ASSERT_TRUE(m_root.rename("data\\planted.txt", "moved-link", false));
  EXPECT_TRUE(fs::is_symlink(m_tmp / "root/moved-link"));
  ASSERT_TRUE(m_root.removeFile("moved-link"));
  EXPECT_TRUE(outsideUntouched());
}

// Where a rename cannot refuse to replace (NFS), a file is linked under its
// new name and unlinked under its old one, a folder renamed once nothing has
// its new name: never is anything replaced, a link is moved as the link,
// and a file whose old name went meanwhile keeps its new one.
TEST_F(Confined, RenamesByLinkAndUnlinkNeverReplaceAndKeepEveryFile) {
  struct Halfway {
    fs::path root;
    std::vector<std::string> seen;  // paths, and whether both names were one file
    bool dropOldName = false;
  } halfway{m_tmp / "root", {}, false};
  ConfinedFolder::renameWithoutNoReplaceForTests(
      [](void* context, std::string_view from, std::string_view to) {
        auto& h = *static_cast<Halfway*>(context);
        struct stat old {};
        struct stat made {};
        const bool one = ::lstat((h.root / from).c_str(), &old) == 0 &&
                         ::lstat((h.root / to).c_str(), &made) == 0 && old.st_ino == made.st_ino;
        h.seen.push_back(std::string(from) + ">" + std::string(to) + (one ? " one file" : ""));
        if (h.dropOldName) fs::remove(h.root / from);
      },
      &halfway);
  m_tmp.write("root/a.txt", "a");
  m_tmp.write("root/b.txt", "b");
  fs::create_directory(m_tmp / "root/folder");
  EXPECT_FALSE(m_root.rename("a.txt", "b.txt", false));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(m_root.rename("folder", "DATA", false));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(m_root.rename("a.txt", "Data/a.txt", false));
  EXPECT_TRUE(m_root.rename("Data/planted.txt", "moved-link", false));
  EXPECT_TRUE(m_root.rename("folder", "renamed", false));
  EXPECT_EQ(halfway.seen, (std::vector<std::string>{"a.txt>Data/a.txt one file",
                                                    "Data/planted.txt>moved-link one file"}));
  halfway.dropOldName = true;
  EXPECT_FALSE(m_root.rename("b.txt", "c.txt", false));
  ConfinedFolder::renameWithoutNoReplaceForTests(nullptr, nullptr);
  EXPECT_EQ(readText(m_tmp / "root/b.txt"), "") << "gone meanwhile";
  EXPECT_EQ(readText(m_tmp / "root/c.txt"), "b") << "kept under the name it was given";
  EXPECT_EQ(readText(m_tmp / "root/Data/a.txt"), "a");
  EXPECT_TRUE(fs::is_symlink(m_tmp / "root/moved-link"));
  EXPECT_TRUE(fs::is_directory(m_tmp / "root/renamed"));
  EXPECT_FALSE(fs::exists(m_tmp / "root/a.txt"));
  EXPECT_FALSE(fs::exists(m_tmp / "root/folder"));
  EXPECT_TRUE(outsideUntouched());
}

// A caller that found its entry once acts on it alone: with the last name
// taken as spelled, a sibling whose name differs only in case is none of
// its business. What a path finds is told as the disk spells it, with how
// many of its names exist, whether each is spelled as on the disk or not.
TEST_F(Confined, LastNamesAsSpelledNeverTakeASiblingThatDiffersInCase) {
  m_tmp.write("root/Data/file.txt", "the player's");
  struct Spelling {
    const char* path;
    const char* spelled;
    size_t existing;
  };
  const Spelling spellings[] = {
      {"DATA/FILE.TXT", "Data\\File.TXT", 2},  // the first in byte order
      {"data\\file.txt", "Data\\file.txt", 2},
      {"Data\\file.txt", "Data\\file.txt", 2},
      {"data\\New\\Deeper.txt", "Data\\New\\Deeper.txt", 1},
      {"Data\\New", "Data\\New", 1},
      {"New\\Deeper", "New\\Deeper", 0},
      {"Data\\planted.txt", "Data\\planted.txt", 2},  // the link itself
  };
  for (const Spelling& spelling : spellings) {
    size_t existing = 99;
    EXPECT_EQ(m_root.spelledOnDisk(spelling.path, &existing), spelling.spelled) << spelling.path;
    EXPECT_EQ(existing, spelling.existing) << spelling.path;
  }
  EXPECT_EQ(m_root.spelledOnDisk("linked\\victim.txt"), std::nullopt);
  EXPECT_EQ(m_root.spelledOnDisk("Data\\planted.txt\\x"), std::nullopt) << "no folder";

  m_root.resolveLastName(ConfinedFolder::LastName::AsSpelled);
  ASSERT_TRUE(m_root.rename("data/File.TXT", "kept.txt", false));
  EXPECT_EQ(m_root.presence("data/File.TXT"), ConfinedFolder::Presence::Missing) << "not file.txt";
  EXPECT_FALSE(m_root.status("data/FILE.TXT").has_value());
  ASSERT_TRUE(m_root.rename("kept.txt", "data/File.TXT", false)) << "file.txt is not in the way";
  EXPECT_EQ(readText(m_tmp / "root/Data/File.TXT"), "kept");
  EXPECT_EQ(readText(m_tmp / "root/Data/file.txt"), "the player's");
  EXPECT_EQ(m_root.presence("DATA/file.txt"), ConfinedFolder::Presence::There)
      << "folders resolve as ever";
}

// Files moved back and forth between folders land where their paths say, and
// a folder renamed since it was walked to is not written through its old
// path.
TEST_F(Confined, MovesGoWhereThePathsSayAfterFoldersWereRenamed) {
  for (const char* folder : {"one", "two\\deep", "three", "four", "five"})
    ASSERT_TRUE(m_root.createFolders(folder));
  m_tmp.write("root/one/f.txt", "f");
  const char* hops[] = {"two\\deep\\f.txt", "three\\f.txt", "four\\f.txt",
                        "five\\f.txt",      "one\\f.txt",   "two\\deep\\f.txt"};
  std::string at = "one\\f.txt";
  for (const char* hop : hops) {
    ASSERT_TRUE(m_root.rename(at, hop, false)) << hop;
    at = hop;
  }
  EXPECT_EQ(readText(m_tmp / "root/two/deep/f.txt"), "f");
  ASSERT_TRUE(m_root.rename("two", "moved", false));
  ASSERT_TRUE(m_root.createParentFolders("two\\deep\\g.txt"));
  File file;
  ASSERT_TRUE(m_root.openFile("two\\deep\\g.txt", OpenMode::CreateNew, file));
  file.close();
  EXPECT_TRUE(fs::exists(m_tmp / "root/two/deep/g.txt"));
  EXPECT_FALSE(fs::exists(m_tmp / "root/moved/deep/g.txt"));
  EXPECT_EQ(readText(m_tmp / "root/moved/deep/f.txt"), "f");
}

TEST_F(Confined, FoldersAreRemovedOnlyWhenEmpty) {
  ASSERT_TRUE(m_root.createFolders("empty\\inner"));
  EXPECT_FALSE(m_root.removeFolder("empty"));
  EXPECT_TRUE(m_root.removeFolder("EMPTY\\inner"));
  EXPECT_TRUE(m_root.removeFolder("empty"));
  EXPECT_FALSE(fs::exists(m_tmp / "root/empty"));
  // The folder kept open for the next call went with it: a new one of the
  // same name is a new folder.
  ASSERT_TRUE(m_root.createFolders("empty\\inner"));
  EXPECT_TRUE(fs::is_directory(m_tmp / "root/empty/inner"));
}

// Unique folders are new ones, the maker's alone; a folder's lock excludes every other
// holder, in this process and in others, until its holder lets go or ends.
TEST_F(Confined, UniqueFoldersAreNewAndALockHasOneHolderAtATime) {
  const std::optional<std::string> first = m_root.createUniqueFolder("work.");
  const std::optional<std::string> second = m_root.createUniqueFolder("work.");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  for (const std::string& name : {*first, *second}) {
    EXPECT_TRUE(name.starts_with("work.") && name.size() == 11) << name;
    struct stat info {};
    ASSERT_EQ(::stat((m_tmp / "root/" + name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << name;
  }

  ConfinedFolder holder;
  ConfinedFolder other;
  ASSERT_TRUE(holder.open("C:" + m_tmp / "root", *first));
  ASSERT_TRUE(other.open("C:" + m_tmp / "root", *first));
  ASSERT_TRUE(holder.lock(0));
  EXPECT_FALSE(other.lock(20));
  EXPECT_EQ(errno, EWOULDBLOCK);
  const auto lockedInChild = [&] {
    const pid_t child = fork();
    if (child == 0) {
      ConfinedFolder mine;
      _exit(mine.open("C:" + m_tmp / "root", *first) && mine.lock(0) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  EXPECT_FALSE(lockedInChild());
  holder.unlock();
  EXPECT_TRUE(other.lock(0));
  ASSERT_TRUE(holder.open("C:" + m_tmp / "root", *second));
  EXPECT_TRUE(holder.lock(0)) << "another folder's lock is another lock";
  other.open("C:" + m_tmp / "root");  // a folder opened anew lets its lock go
  EXPECT_TRUE(lockedInChild());
}

// Looking at what lies below: a link is told as a link, never followed,
// and a folder below the root opens as a root of its own only when no link
// leads there.
// A file gets another's permission bits, owner and group (an owner or a group only
// root may give is left as it is for others), and a look tells them back; a link
// planted in the file's place is refused and its file keeps its mode.
TEST_F(Confined, PermissionsAreGivenToTheFileItselfNeverThroughALink) {
  // Root may give any owner and group; anyone else keeps the file and gives a group of
  // their own.
  const bool root = getuid() == 0;
  const uid_t owner = root ? 4343 : getuid();
  const gid_t group = root ? 4242 : getgid();
  ASSERT_TRUE(m_root.setPermissions("data/file.txt", 0640, owner, group));
  const std::optional<ConfinedFolder::Status> file = m_root.status("data/file.txt");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->mode, 0640u);
  EXPECT_EQ(file->owner, owner);
  EXPECT_EQ(file->group, group);
  if (!root) {
    EXPECT_TRUE(m_root.setPermissions("data/file.txt", 0600, 0, 0));
    EXPECT_EQ(m_root.status("data/file.txt")->mode, 0600u);
    EXPECT_EQ(m_root.status("data/file.txt")->owner, owner);
  }
  const fs::perms victim = fs::status(m_tmp / "outside/victim.txt").permissions();
  EXPECT_FALSE(m_root.setPermissions("data/planted.txt", 0777, owner, group));
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(fs::status(m_tmp / "outside/victim.txt").permissions(), victim);
}

TEST_F(Confined, ListingsAndLooksTellLinksAndNeverFollowThem) {
  std::vector<ConfinedFolder::Entry> entries;
  ASSERT_TRUE(m_root.list("data", entries));
  std::map<std::string, ConfinedFolder::Kind> kinds;
  for (const ConfinedFolder::Entry& entry : entries) kinds[entry.name] = entry.kind;
  EXPECT_EQ(kinds, (std::map<std::string, ConfinedFolder::Kind>{
                       {"File.TXT", ConfinedFolder::Kind::File},
                       {"planted.txt", ConfinedFolder::Kind::Link}}));
  entries.clear();
  EXPECT_FALSE(m_root.list("linked", entries));
  EXPECT_TRUE(entries.empty());

  EXPECT_EQ(m_root.status("data/planted.txt")->kind, ConfinedFolder::Kind::Link);
  EXPECT_EQ(m_root.linkText("DATA\\planted.txt"), (m_tmp / "outside/victim.txt"));
  EXPECT_EQ(m_root.linkText("data/file.txt"), std::nullopt);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(m_root.linkText("linked/victim.txt"), std::nullopt);
  EXPECT_EQ(m_root.status("data")->kind, ConfinedFolder::Kind::Folder);
  const std::optional<ConfinedFolder::Status> file = m_root.status("data/file.txt");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->size, 4u);
  EXPECT_FALSE(m_root.status("linked/victim.txt").has_value());
  EXPECT_TRUE(m_root.syncFileSystem("data"));
  EXPECT_FALSE(m_root.syncFileSystem("linked"));

  ConfinedFolder below;
  ASSERT_TRUE(below.open("C:" + m_tmp / "root", "DATA"));
  EXPECT_EQ(below.attributes("file.txt"), kAttributeFile);
  EXPECT_FALSE(below.open("C:" + m_tmp / "root", "linked"));
  EXPECT_FALSE(below.isOpen());
  EXPECT_TRUE(outsideUntouched());
}

// Only the file system's own "no such name" says that nothing is there: a
// look that fails, or a folder on the way that is a link or a file, leaves
// the answer open, with the reason.
TEST_F(Confined, PresenceIsMissingOnlyWhereTheFileSystemSaysSo) {
  using Presence = ConfinedFolder::Presence;
  struct Case {
    const char* path;
    Presence presence;
    std::set<int> errors;  // any of them, where the answer is not There
  };
  for (const Case& c :
       {Case{"DATA/file.txt", Presence::There, {}}, Case{"data/planted.txt", Presence::There, {}},
        Case{"data/none.txt", Presence::Missing, {ENOENT}},
        Case{"none/x.txt", Presence::Missing, {ENOENT}},
        Case{"data/file.txt/x", Presence::Unknown, {ENOTDIR}},
        Case{"linked/victim.txt", Presence::Unknown, {ELOOP, ENOTDIR}}}) {
    errno = 0;
    EXPECT_EQ(m_root.presence(c.path), c.presence) << c.path;
    if (c.presence != Presence::There) {
      EXPECT_TRUE(c.errors.count(errno)) << c.path;
    }
  }

  // A disk that fails for a moment: every look says so, and none is taken
  // for an answer.
  std::vector<std::string> looked;
  ConfinedFolder::failLooksForTests(
      [](void* context, std::string_view look, std::string_view path) {
        static_cast<std::vector<std::string>*>(context)->push_back(std::string(look) + " " +
                                                                   std::string(path));
        return true;
      },
      &looked);
  File file;
  std::vector<ConfinedFolder::Entry> entries;
  EXPECT_EQ(m_root.presence("data/file.txt"), Presence::Unknown);
  EXPECT_EQ(errno, EIO);
  EXPECT_FALSE(m_root.status("data/file.txt"));
  EXPECT_FALSE(m_root.attributes("data/file.txt"));
  EXPECT_FALSE(m_root.list("data", entries));
  EXPECT_FALSE(m_root.linkText("data/planted.txt"));
  EXPECT_FALSE(m_root.spelledOnDisk("data/file.txt"));
  EXPECT_FALSE(m_root.openFile("data/file.txt", OpenMode::Read, file));
  EXPECT_EQ(errno, EIO);
  EXPECT_TRUE(m_root.openFile("data/new.txt", OpenMode::CreateNew, file)) << "no look";
  ConfinedFolder::failLooksForTests(nullptr, nullptr);
  EXPECT_EQ(looked, (std::vector<std::string>{
                        "presence data/file.txt", "status data/file.txt",
                        "attributes data/file.txt", "list data", "linkText data/planted.txt",
                        "spelledOnDisk data/file.txt", "openFile data/file.txt"}));
}

// A name that is not spelled as on the disk is found by listing its folder.
// A folder that cannot be listed (here: no descriptor is left to list it
// with) gives no answer: the name is not taken for missing.
TEST_F(Confined, ANameLookedUpInAFolderThatCannotBeListedIsNoAnswer) {
  // The folder's walk is kept; its listing is not.
  ASSERT_EQ(m_root.presence("data/File.TXT"), ConfinedFolder::Presence::There);
  forgetFolderNames();
  rlimit limits;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limits), 0);
  const int lowestFree = ::dup(0);
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  rlimit none = limits;
  none.rlim_cur = rlim_t(lowestFree);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
  const ConfinedFolder::Presence presence = m_root.presence("data/file.txt");
  const int presenceError = errno;
  const bool looked = m_root.status("data/file.txt").has_value();
  const int statusError = errno;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limits), 0);
  EXPECT_EQ(presence, ConfinedFolder::Presence::Unknown);
  EXPECT_EQ(presenceError, EMFILE);
  EXPECT_FALSE(looked);
  EXPECT_EQ(statusError, EMFILE);
}

}  // namespace
}  // namespace os
