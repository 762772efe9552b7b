/*
 * Drives CSelvidraDlg through a test session to check what it lists, which line it selects, what
 * OK and Cancel leave in the options key, how a failed write is reported and what the notes box
 * shows. BoardDlg puts test board entries ahead of the machine's own, so the list order is known.
 * storeOldOptions and storedOptions set up and snapshot the key around a run. Each Run callback
 * reads the shown dialog and then ends it with a button click.
 */
#include "chooser/tests/selvidratest.h"

#include "chooser/helptext.h"
#include "renderer/zephmanager.h"
#include "support/performance.h"
#include "testsupport/processorfacts.h"
#include "testsupport/zephtestsupport.h"

#include <QListWidget>
#include <cstring>
#include <vector>

namespace selvidratest {
namespace {

using testsupport::ScopedMmx;

// A machine with a 3D board: its driver offers a full-screen and a windowed entry
// ahead of the software pair the manager adds itself.
// A dialog whose manager holds a test board's entries before the machine's own
// (which here have no 3D hardware).
class BoardDlg : public CSelvidraDlg {
  // Held as a member, so the machine lacks 3D hardware for as long as the dialog lives, including
  // while its manager enumerates.
  ScopedNo3D m_no3D;

 protected:
  // Only the full-screen entry reaches the list; the windowed one is filtered out by
  // kFullScreenEntries, as FullScreenEntriesAreListedInTheManagersOrder shows.
  IZephManager* CreateManager() override {
    auto* manager = new ZephManager;
    manager->AddEntry(ZEPH_TYPE_D3D, "Direct3D (Full-Screen)", "Test 3D Accelerator", 0x1000E);
    manager->AddEntry(ZEPH_TYPE_D3D, "Direct3D (Windowed)", "Test 3D Accelerator in a window",
                      0x1000D);
    return manager;
  }
};

std::vector<std::string> listLines(const CListBox& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.GetCount(); ++i) lines.push_back(list.GetText(i));
  return lines;
}

// The software line depends on whether the processor reports MMX, matching the entry the manager
// adds itself.
std::string softwareLine() {
  return Vendrak_HasMMX() ? "Software MMX (Full-Screen): Software MMX Rendering"
                          : "Software (Full-Screen): Software Rendering";
}

// The values of the options key, by name, as stored bytes.
std::vector<std::pair<std::string, std::string>> storedOptions() {
  std::vector<std::pair<std::string, std::string>> stored;
  // When there is no key, the result is an empty list.
  if (auto key = os::RegistryKey::open(kOptionsPath)) {
    for (const os::RegistryValue& value : key->values())
      stored.emplace_back(value.name, std::string(value.data.begin(), value.data.end()));
  }
  return stored;
}

// Leaves behind a key the chooser did not write, with a stray Gamma value, a name but no
// RendererPrefs, and a subkey, so OK has to replace all of it.
void storeOldOptions() {
  auto key = os::RegistryKey::create(kOptionsPath);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->setDWord("RendererType", 4));
  ASSERT_TRUE(key->setDWord("Gamma", 7));
  ASSERT_TRUE(key->setString("RendererName", "Old Board"));
  ASSERT_TRUE(os::RegistryKey::create(std::string(kOptionsPath) + "\\Extra"));
}

TEST_F(ChooserTest, WithoutA3DBoardTheListHoldsTheOneSoftwareLine) {
  const struct {
    bool mmx;
    const char* line;
  } cases[] = {
      {false, "Software (Full-Screen): Software Rendering"},
      {true, "Software MMX (Full-Screen): Software MMX Rendering"},
  };
  ScopedNo3D no3D;
  // Each case builds a fresh dialog, so its manager enumerates under that case's MMX setting.
  for (const auto& c : cases) {
    ScopedMmx mmx(c.mmx);
    CSelvidraDlg dialog;
    std::vector<std::string> lines;
    int selected = LB_ERR;
    std::string title;
    Run(dialog, [&](CSelvidraDlg& shown) {
      lines = listLines(shown.m_ListBox);
      selected = shown.m_ListBox.GetCurSel();
      title = shown.GetWindowText();
      shown.ClickButton(IDCANCEL);
    });
    // Only the software entry is listed, and as the only line it is the selected one.
    EXPECT_EQ(std::vector<std::string>{c.line}, lines) << "mmx " << c.mmx;
    EXPECT_EQ(0, selected);
    EXPECT_EQ("Choose a Rendering Device:", title);
  }
}

TEST_F(ChooserTest, FullScreenEntriesAreListedInTheManagersOrder) {
  BoardDlg dialog;
  std::vector<std::string> lines;
  EXPECT_EQ(IDCANCEL, Run(dialog, [&](CSelvidraDlg& shown) {
              lines = listLines(shown.m_ListBox);
              shown.ClickButton(IDCANCEL);
            }));
  EXPECT_EQ(
      (std::vector<std::string>{"Direct3D (Full-Screen): Test 3D Accelerator", softwareLine()}),
      lines);
}

TEST_F(ChooserTest, OkReplacesTheOptionsKeyWithTheChosenEntry) {
  const int softwareType = Vendrak_HasMMX() ? ZEPH_TYPE_MMX : ZEPH_TYPE_SOFTWARE;
  const std::string softwareName =
      Vendrak_HasMMX() ? "Software MMX Rendering" : "Software Rendering";
  const struct {
    int line;
    uint32_t type;
    uint32_t prefs;
    std::string name;
  } cases[] = {
      {0, ZEPH_TYPE_D3D, 0x1000E, "Test 3D Accelerator"},
      {1, uint32_t(softwareType), 0x10002, softwareName},
  };
  for (const auto& c : cases) {
    storeOldOptions();
    BoardDlg dialog;
    EXPECT_EQ(IDOK, Run(dialog, [&](CSelvidraDlg& shown) {
                shown.m_ListBox.SetCurSel(c.line);
                shown.ClickButton(IDOK);
              }));
    const auto key = os::RegistryKey::open(kOptionsPath);
    ASSERT_TRUE(key);
    EXPECT_EQ(c.type, key->dword("RendererType"));
    EXPECT_EQ(c.prefs, key->dword("RendererPrefs"));
    const auto name = key->value("RendererName");
    ASSERT_TRUE(name);
    // Stored without a terminating zero.
    EXPECT_EQ(c.name, std::string(name->data.begin(), name->data.end()));
    // Three values and no subkey mean Gamma and Extra are gone, so the key was replaced rather
    // than merged.
    EXPECT_EQ(3u, key->values().size()) << "line " << c.line;
    EXPECT_TRUE(key->subkeyNames().empty());
  }
  EXPECT_EQ(0u, m_session->m_user->m_messageBoxes.count());
}

// The user sees that the choice was kept: the dialog opened again selects the stored
// line. A choice the machine does not offer, or one stored only in part, leaves the
// first line selected.
TEST_F(ChooserTest, TheStoredChoiceIsSelectedWhenTheDialogOpensAgain) {
  // Opens a new BoardDlg, records the line fillList selected, and cancels.
  const auto selectedLine = [this] {
    BoardDlg dialog;
    int selected = LB_ERR;
    Run(dialog, [&](CSelvidraDlg& shown) {
      selected = shown.m_ListBox.GetCurSel();
      shown.ClickButton(IDCANCEL);
    });
    return selected;
  };
  BoardDlg first;
  EXPECT_EQ(IDOK, Run(first, [](CSelvidraDlg& shown) {
              shown.m_ListBox.SetCurSel(1);
              shown.ClickButton(IDOK);
            }));
  EXPECT_EQ(1, selectedLine());

  auto key = os::RegistryKey::open(kOptionsPath);
  ASSERT_TRUE(key);
  // Changing only the name makes the stored choice match no entry, since IsStoredChoice compares
  // type, flags and description together.
  ASSERT_TRUE(key->setString("RendererName", "Old Board"));
  EXPECT_EQ(0, selectedLine()) << "a board no longer there";
  storeOldOptions();
  EXPECT_EQ(0, selectedLine()) << "no RendererPrefs";
}

TEST_F(ChooserTest, DoubleClickOnALineChoosesIt) {
  BoardDlg dialog;
  EXPECT_EQ(IDOK, Run(dialog, [](CSelvidraDlg& shown) {
              // The double-click is emitted on the Qt list widget behind the control, reaching the
              // dialog's LBN_DBLCLK handler, which calls OnOK.
              auto* list =
                  qobject_cast<QListWidget*>(shown.GetDlgItem(IDC_RENDERER_LIST)->GetWidget());
              ASSERT_NE(nullptr, list);
              list->setCurrentRow(1);
              emit list->itemDoubleClicked(list->item(1));
            }));
  const auto key = os::RegistryKey::open(kOptionsPath);
  ASSERT_TRUE(key);
  EXPECT_EQ(0x10002u, key->dword("RendererPrefs"));
}

TEST_F(ChooserTest, CancelLeavesTheOptionsKeyAsItWas) {
  storeOldOptions();
  // Snapshots every value's name and bytes so they can be compared after Cancel.
  const auto before = storedOptions();
  BoardDlg dialog;
  EXPECT_EQ(IDCANCEL, Run(dialog, [](CSelvidraDlg& shown) { shown.ClickButton(IDCANCEL); }));
  EXPECT_EQ(before, storedOptions());
  EXPECT_TRUE(os::registryKeyExists(std::string(kOptionsPath) + "\\Extra"));

  // Without anything stored before, Cancel stores nothing.
  ASSERT_TRUE(os::deleteRegistryKey("Software\\Vendrak Entertainment\\Zorvanes"));
  // A plain dialog lists the machine's own entries, and ReadRendererChoice finds no key here.
  CSelvidraDlg plain;
  EXPECT_EQ(IDCANCEL, Run(plain, [](CSelvidraDlg& shown) { shown.ClickButton(IDCANCEL); }));
  EXPECT_FALSE(os::registryKeyExists("Software\\Vendrak Entertainment\\Zorvanes"));
}

TEST_F(ChooserTest, OkWithNothingSelectedWritesNothing) {
  CSelvidraDlg dialog;
  EXPECT_EQ(IDOK, Run(dialog, [](CSelvidraDlg& shown) {
              // With no selection GetCurSel answers LB_ERR, so OnOK skips the write but still
              // closes with IDOK.
              shown.m_ListBox.SetCurSel(-1);
              shown.ClickButton(IDOK);
            }));
  EXPECT_FALSE(os::registryKeyExists(kOptionsPath));
}

TEST_F(ChooserTest, AFailedWriteIsReportedAndTheDialogStaysOpen) {
  // A settings file whose folder cannot exist: every write fails.
  setenv("VENDRAK_REGISTRY_FILE", "/dev/null/registry.reg", 1);
  CSelvidraDlg dialog;
  bool endedByOk = true;
  // The first OK fails to write, so the dialog must still be open for the Cancel that follows;
  // IsEnded is read in between to show this.
  EXPECT_EQ(IDCANCEL, Run(dialog, [&](CSelvidraDlg& shown) {
              shown.ClickButton(IDOK);
              endedByOk = shown.IsEnded();
              shown.ClickButton(IDCANCEL);
            }));
  EXPECT_FALSE(endedByOk);
  const auto shown = m_session->m_user->m_messageBoxes.shown();
  ASSERT_EQ(1u, shown.size());
  EXPECT_EQ("The rendering device could not be stored in the settings.", shown[0].text);
  EXPECT_EQ("Error", shown[0].caption);
}

TEST_F(ChooserTest, TheNotesShowTheHelpFileFromTheCurrentFolder) {
  // The 20000 bytes cycle through 0x20 to 0xFF, more than the limit and with no zero byte, so only
  // the size limit cuts the text.
  std::string large(20000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(0x20 + i % 0xE0);
  const struct {
    const char* what;
    const char* file;  // null: no help file
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"missing", nullptr, "", ""},
      {"over the limit", "RendererHelp.txt", large, large.substr(0, 16383)},
      {"CR LF lines", "RendererHelp.txt", "One\r\nTwo\r\n", "One\r\nTwo\r\n"},
      {"zero byte", "RendererHelp.txt", std::string("Before\0after", 12), "Before"},
      {"other case on disk", "rendererhelp.TXT", "Found", "Found"},
  };
  for (const auto& c : cases) {
    // Both spellings are removed before each case, so one case's file cannot be found by the next.
    std::filesystem::remove("RendererHelp.txt");
    std::filesystem::remove("rendererhelp.TXT");
    if (c.file) {
      std::FILE* file = std::fopen(c.file, "wb");
      ASSERT_NE(nullptr, file);
      ASSERT_EQ(c.bytes.size(), std::fwrite(c.bytes.data(), 1, c.bytes.size(), file));
      std::fclose(file);
    }
    CSelvidraDlg dialog;
    // Starts as "unset", so a notes box that was never read shows up as a mismatch even in the
    // empty case.
    std::string notes = "unset";
    Run(dialog, [&](CSelvidraDlg& shown) {
      notes = shown.m_Notes.GetWindowText();
      shown.ClickButton(IDCANCEL);
    });
    // Compared whole, printed short: the long case would flood the output.
    EXPECT_TRUE(c.shown == notes) << c.what << ": shown " << notes.size() << " bytes beginning \""
                                  << notes.substr(0, 40) << "\"";
  }
  EXPECT_EQ(0u, m_session->m_user->m_messageBoxes.count());
}

// The help text that ships beside the program has a word on every device a line can
// name, and fits the notes box whole.
TEST(ShippedHelp, SpeaksOfEveryDeviceTheListCanShow) {
  const std::string help = ReadRendererHelp(SELVIDRA_SHIPPED_HELP);
  // Strictly below the limit and equal to the file's size: the whole file was read, with no zero
  // byte and no cut.
  EXPECT_LT(help.size(), kRendererHelpMaxBytes);
  EXPECT_EQ(help.size(), std::filesystem::file_size(SELVIDRA_SHIPPED_HELP));
  for (const char* device : {"Software (Full-Screen)", "Software MMX (Full-Screen)",
                             "Direct3D (Full-Screen)", "Glide 3.x (Full-Screen)"})
    EXPECT_NE(std::string::npos, help.find(device)) << device;
}

// A default machine: the virtual 3D adapter and libglide3x.so beside the program.
TEST_F(ChooserTest, ADefaultMachineListsGlideDirect3DAndSoftware) {
  // A plain dialog lists the machine's own full-screen entries in the manager's order, with the
  // software line last.
  CSelvidraDlg dialog;
  std::vector<std::string> lines;
  Run(dialog, [&](CSelvidraDlg& shown) {
    lines = listLines(shown.m_ListBox);
    shown.ClickButton(IDCANCEL);
  });
  EXPECT_EQ((std::vector<std::string>{
                "Glide 3.x (Full-Screen): Vendrak Virtual 3D",
                "Direct3D (Full-Screen): Vendrak Virtual 3D Adapter ( vd3d.drv )", softwareLine()}),
            lines);
}

TEST_F(ChooserTest, WithoutTheGlideLibraryTheGlideLineIsMissing) {
  // Pointing the library search at a missing folder removes just that library's entry.
  ZephSetGlideFolder("/nonexistent-glide-folder");
  CSelvidraDlg dialog;
  std::vector<std::string> lines;
  Run(dialog, [&](CSelvidraDlg& shown) {
    lines = listLines(shown.m_ListBox);
    shown.ClickButton(IDCANCEL);
  });
  // Restores the default folder, so later tests find the library again.
  ZephSetGlideFolder(nullptr);
  EXPECT_EQ((std::vector<std::string>{
                "Direct3D (Full-Screen): Vendrak Virtual 3D Adapter ( vd3d.drv )", softwareLine()}),
            lines);
}

}  // namespace
}  // namespace selvidratest
