#include "update/model/nyranameindex.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Named {
  std::string name;
};

std::string_view nameOf(const Named* n) {
  return n->name;
}

using Index = NyraNameIndex<Named, nameOf>;

TEST(NameIndex, FoldsCaseOnlyWhenAsked) {
  Named a{"Data\\File.BIN"};
  Index folded(true), exact(false);
  folded.insert(&a);
  exact.insert(&a);
  EXPECT_EQ(folded.find("data\\file.bin"), &a);
  EXPECT_EQ(exact.find("data\\file.bin"), nullptr);
  EXPECT_EQ(exact.find("Data\\File.BIN"), &a);
  Named b{"DATA\\FILE.BIN"};
  folded.insert(&b);  // the first entry of a name stays
  EXPECT_EQ(folded.find("data\\file.bin"), &a);
}

// Erasing from the middle of probe runs must keep every other entry
// reachable, through many table growths.
TEST(NameIndex, EraseKeepsTheRestFindable) {
  std::vector<std::unique_ptr<Named>> entries;
  Index index(true);
  for (int i = 0; i < 5000; ++i) {
    entries.push_back(std::make_unique<Named>(Named{"n" + std::to_string(i)}));
    index.insert(entries.back().get());
  }
  for (int i = 0; i < 5000; i += 3) index.erase(entries[i].get());
  for (int i = 0; i < 5000; ++i)
    EXPECT_EQ(index.find("N" + std::to_string(i)), i % 3 == 0 ? nullptr : entries[i].get()) << i;
  index.erase(entries[0].get());  // already gone: nothing happens
  index.insert(entries[0].get());
  EXPECT_EQ(index.find("n0"), entries[0].get());
}

TEST(NameIndex, EmptyIndexFindsNothing) {
  Index index(false);
  Named a{"x"};
  EXPECT_EQ(index.find("x"), nullptr);
  index.erase(&a);
  EXPECT_EQ(index.find(""), nullptr);
}

}  // namespace
