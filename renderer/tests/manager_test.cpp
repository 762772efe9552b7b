/*
 * Tests the renderer manager: which software entries Enumerate adds with and without MMX, walking
 * entries through a filter mask, loading the stored choice from the registry with a fallback
 * default, the chooser dialog writing its choice back, opening a device for the current entry, and
 * the version check and factory functions. The fixture tests share helpers that write the three
 * stored values and collect the names a filter walks. Each walk calls SetFilter before Next, and
 * the accessors read the entry Next last stopped on. TearDown clears the chooser runner so a
 * runner set by one test never answers in a later one.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/registry.h"
#include "renderer/choosermodel.h"
#include "renderer/zephmanager.h"
#include "testsupport/messagebox_fake.h"
#include "testsupport/processorfacts.h"
#include "testsupport/scratchsettings.h"
#include "testsupport/zephtestsupport.h"

namespace {

using testsupport::ScopedMmx;

const char* const kOptions = "Software\\Vendrak Entertainment\\Landrith\\RendererOptions";

// Every test gets a registry file of its own.
class ZephManagerTest : public ::testing::Test {
 protected:
  void TearDown() override { ZephSetChooserRunner(nullptr); }

  // Writes the three values LoadOptions reads back. An ASSERT failure here returns from this
  // helper only, and the calling test carries on.
  static void store(uint32_t type, uint32_t prefs, const std::string& name) {
    auto key = os::RegistryKey::create(kOptions);
    ASSERT_TRUE(key);
    key->setDWord("RendererType", type);
    key->setDWord("RendererPrefs", prefs);
    key->setString("RendererName", name, false);
  }

  // Collects names in table order until Next returns 0. The next test relies on SetFilter
  // restarting the walk after a walk has run to its end.
  static std::vector<std::string> walk(ZephManager& manager, int mask) {
    std::vector<std::string> names;
    manager.SetFilter(mask);
    while (manager.Next()) names.emplace_back(manager.GetName());
    return names;
  }

  testsupport::ScratchSettings m_settings;
  ScopedNo3D m_no3D;
};

TEST_F(ZephManagerTest, WalksTheEntriesOfThisProcessor) {
  {
    ScopedMmx mmx(false);
    ZephManager manager;
    manager.Enumerate();
    EXPECT_EQ(walk(manager, 0x10002), std::vector<std::string>{"Software (Full-Screen)"});
    EXPECT_EQ(walk(manager, 0x10001), std::vector<std::string>{"Software (Windowed)"});
    manager.SetFilter(0x10001);
    ASSERT_EQ(manager.Next(), 1);
    EXPECT_EQ(manager.GetType(), 1);
    EXPECT_STREQ(manager.GetDescription(), "Software Rendering in a window");
    EXPECT_EQ(manager.GetFlags(), 0x10001);
  }
  ScopedMmx mmx(true);
  ZephManager manager;
  manager.Enumerate();
  EXPECT_EQ(walk(manager, 0x10000),
            (std::vector<std::string>{"Software MMX (Windowed)", "Software MMX (Full-Screen)"}));
  // One Enumerate gives one full-screen MMX entry, so a count of 2 shows the second call appended
  // its entries again.
  manager.Enumerate();  // the table only grows
  EXPECT_EQ(walk(manager, 0x10002).size(), 2u);
}

// With no matching entry, Next returns 0, the cursor stays at -1, and every accessor returns 0 or
// an empty string.
TEST_F(ZephManagerTest, NextWithoutMatchesAndAccessorsWithoutAnEntry) {
  ZephManager manager;
  EXPECT_EQ(manager.Next(), 0);
  EXPECT_EQ(manager.cursor(), -1);
  EXPECT_EQ(manager.GetType(), 0);
  EXPECT_EQ(manager.GetFlags(), 0);
  EXPECT_STREQ(manager.GetName(), "");
  EXPECT_STREQ(manager.GetDescription(), "");
  manager.AddEntry(1, "a", "b", 0x10001);
  manager.SetFilter(0x4);
  EXPECT_EQ(manager.Next(), 0);
  EXPECT_EQ(manager.cursor(), -1);
}

TEST_F(ZephManagerTest, LoadOptionsFallsBackToTheDefaultEntry) {
  struct Case {
    bool stored;
    uint32_t type;
    uint32_t prefs;
    const char* name;
    int filter;
    bool mmx;
    int expectedType;
    int expectedFlags;
    const char* expectedDescription;
  } cases[] = {
      {false, 0, 0, "", 0x10001, false, 1, 0x10001, "default software"},
      {false, 0, 0, "", 0x10002, true, 2, 0x10002, "default MMX"},
      {true, 0, 0x10001, "Board", 0x10001, false, 1, 0x10001, "default software"},
      {true, 5, 0x10001, "Board", 0x10001, false, 1, 0x10001, "default software"},
      {true, 4, 0x20001, "Board", 0x10002, false, 1, 0x10002, "default software"},
      {true, 4, 0x1000E, "", 0x10001, true, 2, 0x10001, "default MMX"},
      {true, 4, 0x1000E, "Voodoo Board", 0x10001, true, 4, 0x1000E, "Voodoo Board"},
      {true, 1, 0x10002, "Software Rendering", 0, false, 1, 0x10002, "Software Rendering"},
  };
  for (const Case& c : cases) {
    os::deleteRegistryKey("Software\\Vendrak Entertainment\\Landrith");
    if (c.stored) store(c.type, c.prefs, c.name);
    ScopedMmx mmx(c.mmx);
    ZephManager manager;
    manager.SetFilter(c.filter);
    EXPECT_EQ(manager.LoadOptions(nullptr, "Landrith"), 1);
    EXPECT_EQ(manager.count(), 1);
    EXPECT_EQ(manager.cursor(), 0);
    EXPECT_EQ(manager.GetType(), c.expectedType) << c.type << " " << c.name;
    EXPECT_EQ(manager.GetFlags(), c.expectedFlags) << c.type << " " << c.name;
    EXPECT_STREQ(manager.GetDescription(), c.expectedDescription);
    EXPECT_STREQ(manager.GetName(), "???");
  }
}

TEST_F(ZephManagerTest, LoadOptionsCutsAnOverlongName) {
  // A 300-character name comes back as its first 255 characters.
  store(1, 0x10001, std::string(300, 'n'));
  ZephManager manager;
  manager.LoadOptions(nullptr, "Landrith");
  EXPECT_EQ(std::string(manager.GetDescription()), std::string(255, 'n'));
}

// Stands in for the dialog. ChooseDialog must then return 0 and leave the stored type 4 as it was.
int cancelChooser(ZephChooserModel& model) {
  return model.finish(ZephChooserModel::Command::Cancel);
}

// Lines read "name: description" in table order, and the first starts selected. With MMX off and
// filter 0x10000, the two plain software entries are offered. Picking row 1 stores type 1 with
// flags 0x10002.
int chooseSecond(ZephChooserModel& model) {
  EXPECT_EQ(model.lines(),
            (std::vector<std::string>{"Software (Windowed): Software Rendering in a window",
                                      "Software (Full-Screen): Software Rendering"}));
  EXPECT_EQ(model.selected(), 0);
  model.select(1);
  return model.finish(ZephChooserModel::Command::DoubleClick);
}

TEST_F(ZephManagerTest, ChooseDialogCancelledWritesNothing) {
  ScopedMmx mmx(false);
  store(4, 0x1000E, "Board");
  ZephSetChooserRunner(cancelChooser);
  ZephManager manager;
  EXPECT_EQ(manager.ChooseDialog(nullptr, "Landrith"), 0);
  auto key = os::RegistryKey::open(kOptions);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->dword("RendererType"), 4u);
}

TEST_F(ZephManagerTest, ChooseDialogLeavesExactlyTheThreeValues) {
  ScopedMmx mmx(false);
  store(4, 0x1000E, "Board");
  {
    auto key = os::RegistryKey::create(kOptions);
    key->setDWord("Stale", 7);
    // A stale value and a subkey that ChooseDialog must remove, so that only the three values
    // remain.
    os::RegistryKey::create(std::string(kOptions) + "\\Old");
  }
  ZephSetChooserRunner(chooseSecond);
  ZephManager manager;
  manager.SetFilter(0x10000);
  EXPECT_EQ(manager.ChooseDialog(nullptr, "Landrith"), 1);

  auto key = os::RegistryKey::open(kOptions);
  ASSERT_TRUE(key);
  const auto values = key->values();
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(key->dword("RendererType"), 1u);
  EXPECT_EQ(key->dword("RendererPrefs"), 0x10002u);
  const auto name = key->value("RendererName");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->type, os::RegistryType::String);
  const std::string text = "Software Rendering";
  EXPECT_EQ(name->data, std::vector<uint8_t>(text.begin(), text.end()));  // no terminator
  EXPECT_TRUE(key->subkeyNames().empty());

  // And it loads back as the stored choice.
  ZephManager loader;
  loader.LoadOptions(nullptr, "Landrith");
  EXPECT_EQ(loader.GetFlags(), 0x10002);
  EXPECT_STREQ(loader.GetDescription(), "Software Rendering");
}

TEST_F(ZephManagerTest, ChooseDialogReportsAFailedWrite) {
  ScopedMmx mmx(false);
  // A registry file whose folder is a plain file cannot be written.
  const std::string blocker = m_settings.folder().write("blocker");
  setenv("VENDRAK_REGISTRY_FILE", (blocker + "/registry.reg").c_str(), 1);
  ZephSetChooserRunner(chooseSecond);
  ZephManager manager;
  EXPECT_EQ(manager.ChooseDialog(nullptr, "Landrith"), 0);
}

TEST_F(ZephManagerTest, CreateDeviceOpensTheCurrentEntry) {
  RecordingTarget target;
  ZephManager manager;
  manager.AddEntry(1, "Software (Windowed)", "Software Rendering in a window", 0x10001);
  manager.AddEntry(3, "Direct3D (Windowed)", "Some Adapter", 0x1000D);
  manager.SetFilter(0x10001);
  ASSERT_EQ(manager.Next(), 1);
  IZephDevice* device = manager.CreateDevice(nullptr, &target, 8, 4, 16);
  ASSERT_NE(device, nullptr);
  EXPECT_FALSE(device->isFullScreen());
  ZephDestroyDevice(device);
  // An odd width fails to open: no device.
  EXPECT_EQ(manager.CreateDeviceEx(nullptr, &target, 7, 4, 16, 1), nullptr);
#if !ZEPH_FULL_BUILD
  // Flags 0x1000D also pass filter 0x10001, so Next moves on to the type 3 entry, for which this
  // build opens no device.
  ASSERT_EQ(manager.Next(), 1);
  EXPECT_EQ(manager.CreateDevice(nullptr, &target, 8, 4, 16), nullptr);
#endif
}

TEST(ZephEntry, CheckVersionAndManagerLifetime) {
  testsupport::ScopedMessageBoxes boxes;
  // The first call matches and shows nothing. The second fails and shows exactly one box with the
  // text below.
  EXPECT_EQ(ZephCheckVersion(2, 3, "0.93"), 1);
  EXPECT_EQ(boxes.count(), 0u);
  EXPECT_EQ(ZephCheckVersion(3, 3, "0.95"), 0);
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.shown()[0].text,
            "The Zeph .DLL (version 0.93) is not compatible with thisapplication.  Version "
            "0.95 was expected.");
  EXPECT_EQ(boxes.shown()[0].caption, "Zeph Version Conflict");

  IZephManager* manager = ZephCreateManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->Next(), 0);
  ZephDestroyManager(manager);
  // Both destroy functions must accept null.
  ZephDestroyManager(nullptr);
  ZephDestroyDevice(nullptr);
}

}  // namespace
