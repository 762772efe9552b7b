// A package named on the command line that cannot be opened, in the whole main
// window on the demo data: one message that names the file and what is wrong with
// it, then the Scenario dialog as at a start without a package, and the program
// goes on with an untitled map. Each case starts a program of its own.
#include "editor/landrithview.h"
#include "editor/resource.h"
#include "editor/tests/landrithframetest.h"
#include "platform/afx/document.h"
#include "testsupport/tempfolder.h"
#include "tools/demodata/demoset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string DemoPackage(const std::string& file) {
  return std::string(LANDRITH_TEST_DEMODATA) + "/" + demodata::kMapsFolder + "/" + file;
}

struct BadPackage {
  const char* name;
  // Writes the package into the folder and returns its path.
  std::string (*make)(const std::string& folder);
  std::string reason;  // what the message says after the path
};

std::string WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

constexpr char kNotAPackage[] = ": it is not a map package, or its archive is damaged.";

const BadPackage kBadPackages[] = {
    {"Empty", [](const std::string& folder) { return WriteBytes(folder + "empty.zmp", ""); },
     ": the file is empty."},
    {"RandomBytes",
     [](const std::string& folder) {
       std::string bytes(3000, '\0');
       uint32_t seed = 7;
       for (char& c : bytes) c = char((seed = seed * 1103515245u + 12345u) >> 24);
       return WriteBytes(folder + "random.zmp", bytes);
     },
     kNotAPackage},
    {"Truncated",
     [](const std::string& folder) {
       std::ifstream demo(DemoPackage("ambervale_crossing.zmp"), std::ios::binary);
       std::string bytes((std::istreambuf_iterator<char>(demo)), {});
       return WriteBytes(folder + "cut.zmp", bytes.substr(0, bytes.size() / 2));
     },
     kNotAPackage},
    {"DamagedTerrain", [](const std::string&) { return DemoPackage("damaged_terrain.zmp"); },
     ": its terrain file zmap\\damaged_terrain.tnt is damaged."},
};

class StartPackageTest : public LandrithFrameTest,
                         public ::testing::WithParamInterface<BadPackage> {
 protected:
  void SetUp() override {
    m_dataFolder = LANDRITH_TEST_DEMODATA;
    m_commandLinePath = GetParam().make(m_packages.path());
  }

  testsupport::TempFolder m_packages;
};

TEST_P(StartPackageTest, OneMessageThenTheScenarioDialogAndAnUntitledMap) {
  const std::string path = std::filesystem::absolute(m_commandLinePath).string();
  Start();
  ASSERT_NE(nullptr, m_frame);
  std::vector<std::string> shown;
  for (const os::MessageBoxRequest& box : m_user->m_messageBoxes.shown()) shown.push_back(box.text);
  EXPECT_EQ(std::vector<std::string>{"Cannot open " + path + GetParam().reason}, shown);
  ASSERT_EQ(1u, m_user->m_dialogs.size());
  EXPECT_EQ(UINT(IDD_SCENARIO), m_user->m_dialogs[0].templateId);
  const MapData& map = *g_pLandrithView->GetMap();
  EXPECT_EQ(2 * 32, map.Width()) << "the Scenario dialog's size";
  EXPECT_EQ(std::string("ambervale"), g_pLandrithView->GetWorldName());
  CDocument& document = *g_pLandrithView->GetDocument();
  EXPECT_EQ("", document.GetPathName()) << "a save must not go over the bad package";
  EXPECT_FALSE(document.IsModified());
}

INSTANTIATE_TEST_SUITE_P(Packages, StartPackageTest, ::testing::ValuesIn(kBadPackages),
                         [](const auto& info) { return std::string(info.param.name); });

// Load... in that dialog opens the package chosen there, under its own name.
class StartPackageLoadTest : public LandrithFrameTest {
 protected:
  void SetUp() override {
    m_dataFolder = LANDRITH_TEST_DEMODATA;
    m_commandLinePath = WriteBytes(m_packages / "empty.zmp", "");
  }

  testsupport::TempFolder m_packages;
};

TEST_F(StartPackageLoadTest, LoadInTheScenarioDialogOpensThePackageChosenThere) {
  const std::string good = DemoPackage("ambervale_crossing.zmp");
  m_playScenario = [&](CDialog& dialog) {
    m_user->ChooseFile(good);
    dialog.ClickButton(IDC_LOAD);
  };
  Start();
  ASSERT_NE(nullptr, m_frame);
  EXPECT_EQ(1u, m_user->m_messageBoxes.count());
  EXPECT_EQ(good, g_pLandrithView->GetDocument()->GetPathName());
  EXPECT_EQ(0.5f, g_pLandrithView->GetMap()->Zoom());
}

}  // namespace
