// Start-up with the game's archives on the CD alone: the program folder holds none,
// and the editor starts all the same, with the worlds, sections and units of the
// CD's ".ufo" and ".qva" archives.
#include "editor/itemview.h"
#include "editor/landrithview.h"
#include "editor/tests/landrithframetest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class CdStartUpTest : public LandrithFrameTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(m_data / "program");
    std::filesystem::create_directories(m_data / "cd");
    Pack("core", "cd/core.qva", {{"sections/amber/hills/ridge.tnt", ""}});
    Pack("addon", "cd/addon.ufo",
         {{"units/runner.fbi", "[UNITINFO] { name=Runner; tedclass=Tanks; bmcode=1; }\n"}});
    setenv("VENDRAK_CDROM", (m_data / "cd").c_str(), 1);
    m_dataFolder = m_data / "program";
  }
  void TearDown() override {
    LandrithFrameTest::TearDown();
    unsetenv("VENDRAK_CDROM");
  }

  // An archive of those files, made from a tree that is removed again so that only
  // the archive can give them.
  void Pack(const std::string& tree, const std::string& archive,
            const std::vector<std::pair<std::string, std::string>>& files) const {
    for (const auto& [path, text] : files) m_data.write(tree + "/" + path, text);
    ASSERT_EQ(1, QovaFileSystem::Pack((m_data / tree).c_str(), (m_data / archive).c_str(), nullptr,
                                      0, 0, nullptr));
    std::filesystem::remove_all(m_data / tree);
  }
};

TEST_F(CdStartUpTest, ArchivesOnTheCdAloneStartTheEditorWithTheirGameData) {
  Start();
  ASSERT_NE(nullptr, g_pLandrithView);
  ASSERT_NE(nullptr, g_pLandrithView->GetMap());
  EXPECT_EQ(std::string("amber"), g_pLandrithView->GetWorldName())
      << "the world of the CD's core archive";
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(m_data / "program"));
  const ItemCatalog& catalog = g_pItemView->Catalog();
  ASSERT_EQ(1u, catalog.Sections().size());
  EXPECT_EQ("ridge", catalog.Sections()[0].name);
  ASSERT_EQ(1u, catalog.Units().size());
  EXPECT_EQ("Runner", catalog.Units()[0].name);
}

}  // namespace
