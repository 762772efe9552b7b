// The folder listing of the engine's clean-up.

#include <gtest/gtest.h>

#include <set>

#include "testsupport/ziptestsupport.h"
#include "update/localfiles/nyrafolders.h"

using namespace ziptest;

namespace {

// path joins m_root and a relative name with a backslash separator.
class Folders : public ScratchFolder {
 protected:
  std::string path(const std::string& relative) const { return m_root.string() + "\\" + relative; }
};

TEST_F(Folders, ListingHandsOutEveryEntryOnce) {
  writeBytes(m_root / "one.txt", bytesOf("1"));
  fs::create_directories(m_root / "sub");
  FolderListing* listing = FolderListing::open(m_root.string().c_str());
  ASSERT_NE(listing, nullptr);
  std::set<std::string> names;
  // The loop ends when next returns null; the set refuses a second copy of any name, so a repeated
  // entry fails the check and names the entry.
  while (const FolderListingEntry* entry = FolderListing::next(listing)) {
    // Every entry from this listing reports number -1.
    EXPECT_EQ(entry->number, -1);
    EXPECT_TRUE(names.insert(entry->name).second) << entry->name;
  }
  EXPECT_EQ(names, (std::set<std::string>{".", "..", "one.txt", "sub"}));
  EXPECT_EQ(FolderListing::next(listing), nullptr);
  EXPECT_EQ(FolderListing::close(listing), 0);
  // A missing folder gives null from open, and next on a null listing returns null instead of
  // failing.
  EXPECT_EQ(FolderListing::open(path("missing").c_str()), nullptr);
  EXPECT_EQ(FolderListing::next(nullptr), nullptr);
}

}  // namespace
