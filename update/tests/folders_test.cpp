// Folder helpers shared by the transfers and the zip manager.

#include <gtest/gtest.h>

#include <set>

#include "update/nyraerrors.h"
#include "update/nyrafolders.h"
#include "update/tests/ziptestsupport.h"

using namespace ziptest;

namespace {

class Folders : public ScratchFolder {
 protected:
  std::string path(const std::string& relative) const { return root.string() + "\\" + relative; }
};

TEST_F(Folders, CreateParentFoldersMakesEveryMissingLevel) {
  createParentFolders(path("a\\b/c\\file.txt").c_str());
  EXPECT_TRUE(fs::is_directory(root / "a/b/c"));
  EXPECT_FALSE(fs::exists(root / "a/b/c/file.txt"));
  createParentFolders(path("a\\b\\d\\f").c_str());  // some levels exist already
  EXPECT_TRUE(fs::is_directory(root / "a/b/d"));
  createParentFolders("nofolder.txt");
  createParentFolders("\\lone");
  createParentFolders("");
  createParentFolders(nullptr);
}

TEST_F(Folders, TheBackslashVariantCutsOnlyAtBackslashes) {
  createParentFoldersBackslash(path("x\\y/z.txt").c_str());
  EXPECT_TRUE(fs::is_directory(root / "x"));
  EXPECT_FALSE(fs::exists(root / "x/y"));
  // Paths beyond the 259 characters of the plain form are still handled.
  std::string deep = "d";
  while (root.string().size() + deep.size() < 400) deep += "\\dddddddddd";
  createParentFoldersBackslash(path(deep + "\\f.txt").c_str());
  std::string native = deep;
  std::replace(native.begin(), native.end(), '\\', '/');
  EXPECT_TRUE(fs::is_directory(root / native));
}

TEST_F(Folders, ListingHandsOutEveryEntryOnce) {
  writeBytes(root / "one.txt", bytesOf("1"));
  fs::create_directories(root / "sub");
  FolderListing* listing = FolderListing::open(root.string().c_str());
  ASSERT_NE(listing, nullptr);
  std::set<std::string> names;
  while (const FolderListingEntry* entry = FolderListing::next(listing)) {
    EXPECT_EQ(entry->number, -1);
    EXPECT_TRUE(names.insert(entry->name).second) << entry->name;
  }
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "one.txt", "sub"}));
  EXPECT_EQ(FolderListing::next(listing), nullptr);
  EXPECT_EQ(FolderListing::close(listing), 0);
  EXPECT_EQ(FolderListing::open(path("missing").c_str()), nullptr);
  EXPECT_EQ(FolderListing::next(nullptr), nullptr);
}

TEST_F(Folders, RemoveEmptyFolderTree) {
  fs::create_directories(root / "empty/a/b");
  fs::create_directories(root / "empty/c");
  EXPECT_EQ(removeEmptyFolderTree(path("empty").c_str()), 0);
  EXPECT_FALSE(fs::exists(root / "empty"));

  writeBytes(root / "direct/file.txt", bytesOf("x"));
  fs::create_directories(root / "direct/sub");
  EXPECT_EQ(removeEmptyFolderTree(path("direct").c_str()), 0);
  EXPECT_TRUE(fs::exists(root / "direct/file.txt"));

  writeBytes(root / "deep/a/b/file.txt", bytesOf("x"));
  fs::create_directories(root / "deep/other");
  setNyraErrorNumber(0);
  EXPECT_EQ(removeEmptyFolderTree(path("deep").c_str()), -1);
  EXPECT_EQ(nyraErrorNumber(), NyraError::kFolderNotEmpty);
  EXPECT_TRUE(fs::exists(root / "deep/a/b/file.txt"));

  EXPECT_EQ(removeEmptyFolderTree(path("missing").c_str()), 0);
}

}  // namespace
