/*
 * Tests a registry store kept in one text file. Keys and values are written through RegistryKey,
 * and the tests check the result by reading the file back with registry_detail::parseRegistry,
 * which is how another process would see it. The fixture gives each test a scratch settings file
 * that the store uses. The tests cover: case-insensitive names that keep their first spelling,
 * name and size limits, damaged files being moved to a ".bad" copy, changes made by other writers,
 * the default file location, and concurrent writers.
 */
#include "platform/os/registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "platform/os/registryformat.h"
#include "platform/os/text.h"
#include "testsupport/files.h"
#include "testsupport/scratchsettings.h"
#include "testsupport/tempfolder.h"

namespace os {
namespace {

using testsupport::readText;
using testsupport::TempFolder;

// Every TEST_F gets its own ScratchSettings, and file() is the path that the store reads and
// writes during that test.
class Registry : public ::testing::Test {
 protected:
  std::string file() const { return m_settings.file(); }
  // Binary mode keeps "\r\n" and embedded NUL bytes exactly as given. The temporary stream is
  // closed at the end of the statement, so the next store access sees the whole text.
  void writeFile(const std::string& text) const { std::ofstream(file(), std::ios::binary) << text; }

  testsupport::ScratchSettings m_settings;
  // Members are built in declaration order, so m_settings already exists when this reference is
  // bound to its folder.
  const TempFolder& m_tmp = m_settings.folder();
};

// Holds a NUL, 0xFF and an ordinary byte, so binary data must round-trip without being treated as
// text.
const std::vector<uint8_t> kBytes = {0x00, 0xFF, 0x10};

// "k\k\...\k" with `depth` components.
std::string nestedPath(size_t depth) {
  // Example: depth 3 gives "k\k\k". The loop starts at 1, so a depth of 0 or 1 both give the
  // single component "k".
  std::string path = "k";
  for (size_t i = 1; i < depth; ++i) path += "\\k";
  return path;
}

// Each set call here is checked against the bytes in the freshly parsed file, not against the
// key's own view.
TEST_F(Registry, TypedValuesSurviveTheFile) {
  std::optional<RegistryKey> key =
      RegistryKey::create("Software\\Vendrak Entertainment\\Zorvanes\\RendererOptions");
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->setDWord("RendererType", 3));
  EXPECT_TRUE(key->setString("RendererName", "Glide \"3\" \\ device", false));  // no terminator
  // The default adds a terminator, so four bytes are stored: 'a', 'b', 'c', 0.
  EXPECT_TRUE(key->setString("Terminated", "abc"));
  // The explicit length 5 keeps the embedded NUL, which a plain literal would cut at. The stored
  // form is those 5 bytes plus a terminator, 6 in all.
  EXPECT_TRUE(key->setString("Controls", std::string("a\nb\0c", 5)));
  EXPECT_TRUE(key->setString("Latin1", "K\xF6nig"));
  EXPECT_TRUE(key->setBinary("Blob", kBytes));
  EXPECT_TRUE(key->setBinary("Empty", {}));
  // The empty name is a valid value name of its own. setValue stores the type and raw bytes as
  // given.
  EXPECT_TRUE(key->setValue("", RegistryType::String, std::vector<uint8_t>{'d', 0}));
  EXPECT_TRUE(key->setValue("Short", RegistryType::DWord, std::vector<uint8_t>{1, 2}));

  // What another process sees: parse the file afresh.
  std::optional<registry_detail::Key> parsed = registry_detail::parseRegistry(readText(file()));
  ASSERT_TRUE(parsed);
  // Each component is looked up in a different case than it was created with, so findSubkey must
  // match without regard to case.
  const registry_detail::Key* opts = parsed->findSubkey("software")
                                         ->findSubkey("VENDRAK ENTERTAINMENT")
                                         ->findSubkey("zorvanes")
                                         ->findSubkey("rendereroptions");
  ASSERT_TRUE(opts);
  // A missing value yields {9, 9, 9}, so each comparison below fails with a readable diff instead
  // of dereferencing null.
  auto bytes = [&](const char* name) {
    const RegistryValue* v = opts->findValue(name);
    return v ? v->data : std::vector<uint8_t>{9, 9, 9};
  };
  // DWORDs are stored little-endian: 3 becomes 03 00 00 00.
  EXPECT_EQ(bytes("RendererType"), (std::vector<uint8_t>{3, 0, 0, 0}));
  std::string name = "Glide \"3\" \\ device";
  EXPECT_EQ(bytes("RendererName"), std::vector<uint8_t>(name.begin(), name.end()));
  EXPECT_EQ(bytes("Terminated"), (std::vector<uint8_t>{'a', 'b', 'c', 0}));
  EXPECT_EQ(bytes("Controls"), (std::vector<uint8_t>{'a', '\n', 'b', 0, 'c', 0}));
  EXPECT_EQ(bytes("Latin1"), (std::vector<uint8_t>{'K', 0xF6, 'n', 'i', 'g', 0}));
  EXPECT_EQ(bytes("Blob"), kBytes);
  EXPECT_EQ(bytes("Empty"), std::vector<uint8_t>{});
  EXPECT_EQ(bytes(""), (std::vector<uint8_t>{'d', 0}));
  EXPECT_EQ(opts->findValue("Short")->type, RegistryType::DWord);
  EXPECT_EQ(bytes("Short"), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(opts->findValue("Blob")->type, RegistryType::Binary);
  EXPECT_EQ(opts->findValue("RendererName")->type, RegistryType::String);

  // The typed readers also match names without case. string() stops at the first NUL, so
  // "Controls" reads back as "a\nb".
  EXPECT_EQ(key->dword("renderertype"), 3u);
  EXPECT_EQ(key->dword("Short"), std::nullopt);  // a DWORD must be 4 bytes
  EXPECT_EQ(key->dword("Blob"), std::nullopt);
  EXPECT_EQ(key->string("RENDERERNAME"), name);
  EXPECT_EQ(key->string("Controls"), "a\nb");
  EXPECT_EQ(key->string("RendererType"), std::nullopt);

  struct stat st;
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  // The file must be readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Registry, NamesIgnoreCaseAndKeepIt) {
  std::optional<RegistryKey> key =
      RegistryKey::create("Software\\Vendrak Entertainment\\Landrith\\Recent File List");
  ASSERT_TRUE(key);
  EXPECT_TRUE(key->setString("File1", "a.zmp"));
  EXPECT_TRUE(key->setString("FILE1", "b.zmp"));  // the same value: replaced, old spelling kept
  EXPECT_TRUE(key->setString("File2", "c.zmp"));
  std::vector<RegistryValue> values = key->values();
  // Only two values, because "FILE1" replaced the data of "File1" instead of adding a third value.
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].name, "File1");
  EXPECT_EQ(key->string("file1"), "b.zmp");
  EXPECT_TRUE(RegistryKey::create("SOFTWARE\\vendrak entertainment\\LANDRITH\\Settings"));
  std::optional<RegistryKey> app = RegistryKey::open("software\\Vendrak Entertainment\\landrith");
  ASSERT_TRUE(app);
  // Subkey names come back sorted, and "Landrith" keeps the spelling it was created with, even
  // though the later create used "LANDRITH".
  EXPECT_EQ(app->subkeyNames(), (std::vector<std::string>{"Recent File List", "Settings"}));
  std::optional<RegistryKey> root = RegistryKey::open("Software");
  // Likewise, the later lower-case path did not respell the first-created component.
  EXPECT_EQ(root->subkeyNames(), std::vector<std::string>{"Vendrak Entertainment"});
}

TEST_F(Registry, OpenCreateAndDelete) {
  // open never creates anything, and an untouched store has no keys at all, not even "Software".
  EXPECT_FALSE(RegistryKey::open("Software\\Missing"));
  EXPECT_FALSE(registryKeyExists("Software"));
  // A single create makes every missing parent along the path.
  std::optional<RegistryKey> deep = RegistryKey::create("Software\\A\\B\\C");
  ASSERT_TRUE(deep);
  EXPECT_TRUE(RegistryKey::open("Software\\A\\B"));  // parents were made
  EXPECT_TRUE(deep->setDWord("x", 1));
  std::optional<RegistryKey> b = RegistryKey::open("software\\a\\b");
  EXPECT_TRUE(b->setDWord("y", 2));
  // Deleting matches names without case. A second delete of the same value reports false because
  // it is already gone.
  EXPECT_TRUE(deep->deleteValue("X"));
  EXPECT_FALSE(deep->deleteValue("x"));

  // Deleting B also removes C beneath it, and the path case does not matter. Deleting it again
  // fails.
  EXPECT_TRUE(deleteRegistryKey("Software\\A\\b"));
  EXPECT_FALSE(registryKeyExists("Software\\A\\B"));
  EXPECT_FALSE(registryKeyExists("Software\\A\\B\\C"));
  EXPECT_TRUE(registryKeyExists("Software\\A"));
  EXPECT_FALSE(deleteRegistryKey("Software\\A\\B"));
  // Handles on a deleted key fail instead of bringing it back.
  EXPECT_FALSE(b->setDWord("y", 3));
  // The handle b outlived its key. Reads through it find nothing, and writes must not silently
  // recreate the key.
  EXPECT_EQ(b->dword("y"), std::nullopt);
  EXPECT_FALSE(registryKeyExists("Software\\A\\B"));
  // A recreated key starts empty.
  EXPECT_TRUE(RegistryKey::create("Software\\A\\B"));
  // The "y" value written before the delete must not reappear.
  EXPECT_TRUE(RegistryKey::open("Software\\A\\B")->values().empty());
}

TEST_F(Registry, BadNamesAreRefused) {
  // Each entry breaks one rule: empty path, leading or trailing separator, empty component,
  // control character, or a 256-character component.
  const std::string badPaths[] = {"",           "\\Software",         "Software\\", "Soft\\\\ware",
                                  "Soft\nware", std::string(256, 'k')};
  for (const std::string& path : badPaths) EXPECT_FALSE(RegistryKey::create(path)) << path;
  // A 255-character component is accepted, so 255 is the largest allowed.
  EXPECT_TRUE(RegistryKey::create(std::string(255, 'k')));
  // Depth 512 is accepted and 513 refused, which fixes the nesting limit.
  EXPECT_TRUE(RegistryKey::create(nestedPath(512)));
  EXPECT_FALSE(RegistryKey::create(nestedPath(513)));
  std::optional<RegistryKey> key = RegistryKey::create("Software");
  // Value names refuse a newline but accept brackets, '=' and quotes. These must be escaped in the
  // file and still match without case.
  EXPECT_FALSE(key->setDWord("bad\nname", 1));
  EXPECT_TRUE(key->setDWord("brackets ] and = and \"quotes\"", 1));
  EXPECT_EQ(key->dword("BRACKETS ] AND = AND \"QUOTES\""), 1u);
}

TEST_F(Registry, AValueTooLargeForTheFileIsRefusedAndNothingIsLost) {
  std::optional<RegistryKey> key = RegistryKey::create("Software\\Big");
  ASSERT_TRUE(key->setDWord("Kept", 7));
  // Written as hex text this needs three bytes per byte: over the file's limit.
  const std::vector<uint8_t> huge(6 * 1024 * 1024, 0xAB);
  EXPECT_FALSE(key->setBinary("Huge", huge));
  // The refused write leaves no part of "Huge" behind, keeps "Kept", leaves a parseable file, and
  // produces an empty ".bad" read, meaning nothing was moved aside.
  EXPECT_EQ(key->value("Huge"), std::nullopt);
  EXPECT_EQ(key->dword("Kept"), 7u);
  EXPECT_TRUE(registry_detail::parseRegistry(readText(file())));
  EXPECT_EQ(readText(file() + ".bad"), "");
}

TEST_F(Registry, ReadersSeeOtherWritersChanges) {
  std::optional<RegistryKey> key = RegistryKey::create("Software\\Shared");
  ASSERT_TRUE(key->setDWord("Value", 1));
  EXPECT_EQ(key->dword("Value"), 1u);
  // Another program rewrote the file meanwhile (same size, so only the inode and
  // times tell).
  std::string text = readText(file());
  // 14 is the length of "dword:00000001". Replacing it with the same length keeps the file size
  // the same.
  size_t at = text.find("dword:00000001");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 14, "dword:00000002");
  // Writing a new file and renaming it over the old one gives the store a different inode. The
  // store must notice that, since the size did not change.
  std::ofstream(file() + ".new", std::ios::binary) << text;
  ASSERT_EQ(rename((file() + ".new").c_str(), file().c_str()), 0);
  EXPECT_EQ(key->dword("Value"), 2u);
}

// sizeof counts the literal's closing NUL, hence the -1. The length constructor keeps the inner
// "\0" that a const char* constructor would stop at.
constexpr char kNulInNameText[] = "REGEDIT4\n[HKEY_CURRENT_USER\\X]\n\"a\0b\"=hex:\n";
const std::string kNulInName(kNulInNameText, sizeof kNulInNameText - 1);

TEST_F(Registry, DamagedFileIsMovedAsideAndTheStoreStartsEmpty) {
  // Each entry has one defect: a wrong header, a value before any key, a root other than
  // HKEY_CURRENT_USER, a short dword, a bad hex digit, a trailing comma, an open string, an empty
  // path component, a NUL in a name, extreme nesting, and an oversize file.
  const std::string damaged[] = {
      "not a registry\n",
      "REGEDIT4\n\"Orphan\"=dword:00000001\n",  // value before any key
      "REGEDIT4\n[HKEY_LOCAL_MACHINE\\X]\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\X]\n\"v\"=dword:1\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\X]\n\"v\"=hex:0g\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\X]\n\"v\"=hex:01,\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\X]\n\"v\"=\"unterminated\n",
      "REGEDIT4\n[HKEY_CURRENT_USER\\X\\\\Y]\n",
      kNulInName,
      // Nesting this deep would overflow the stack when the tree is freed.
      "REGEDIT4\n[HKEY_CURRENT_USER\\" + nestedPath(1000000) + "]\n",
      // Well formed, but larger than any file the store writes.
      "REGEDIT4\n;" + std::string(16 * 1024 * 1024, 'x') + "\n",
  };
  for (const std::string& text : damaged) {
    writeFile(text);
    // Removes the previous round's copy, so the check below sees only what this round moved aside.
    unlink((file() + ".bad").c_str());
    // This first access loads the damaged file. It must report an empty store rather than fail.
    EXPECT_FALSE(registryKeyExists("X")) << text.substr(0, 80);
    // The damaged text is kept byte for byte in the ".bad" copy.
    EXPECT_EQ(readText(file() + ".bad"), text);
    std::optional<RegistryKey> key = RegistryKey::create("Software\\Fresh");
    ASSERT_TRUE(key);
    EXPECT_TRUE(key->setDWord("v", 5));
    EXPECT_EQ(RegistryKey::open("Software\\Fresh")->dword("v"), 5u);
    // Removes the file the fresh store wrote, so the next damaged text is the only content.
    unlink(file().c_str());
  }
}

// Hand-written input: a comment before the header, CRLF endings, a blank line, escaped quotes,
// upper-case hex, and a second section that names the same key in lower case.
TEST_F(Registry, AcceptsWhatPeopleWriteByHand) {
  writeFile(
      "; settings\r\n"
      "REGEDIT4\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Hand]\r\n"
      "\"Text\"=\"a \\\"b\\\"\"\r\n"
      "\"Num\"=dword:FFFFFFFF\r\n"
      "[hkey_current_user\\software\\hand\\Sub]\r\n");
  std::optional<RegistryKey> key = RegistryKey::open("Software\\Hand");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->string("text"), "a \"b\"");
  EXPECT_EQ(key->dword("num"), 0xFFFFFFFFu);
  // The lower-case section header merged into the existing key and added "Sub" beneath it.
  EXPECT_EQ(key->subkeyNames(), std::vector<std::string>{"Sub"});
  EXPECT_EQ(readText(file() + ".bad"), "");

  // An empty file loads as an empty store and is not moved aside.
  writeFile("");  // an empty file is an empty store, nothing to move aside
  EXPECT_FALSE(registryKeyExists("Software\\Hand"));
  EXPECT_EQ(readText(file() + ".bad"), "");
}

TEST(RegistryFile, ManyKeysAndValuesInAnyOrderMergeAndSort) {
  // Large enough that a parser doing a linear search per line would take minutes.
  constexpr size_t kCount = 100000;
  // A plain TEST, so it parses a string in memory without touching any file.
  std::string text = "REGEDIT4\n";
  // `i-- > 0` tests and then decrements, so the body runs for 99999 down to 0, and the subkeys
  // arrive in reverse order.
  for (size_t i = kCount; i-- > 0;)
    text += "[HKEY_CURRENT_USER\\Many\\K" + std::to_string(i) + "]\n";
  text += "[HKEY_CURRENT_USER\\many]\n";
  for (size_t i = 0; i < kCount; ++i) text += "\"V" + std::to_string(i) + "\"=dword:00000001\n";
  // These repeat "K7" and "Many" in other cases, and "v0" with a different type. The repeats must
  // merge into the existing entries.
  text +=
      "[HKEY_CURRENT_USER\\MANY\\k7]\n[HKEY_CURRENT_USER\\MANY]\n\"v0\"=hex:02\n";  // same names,
                                                                                    // other case

  std::optional<registry_detail::Key> parsed = registry_detail::parseRegistry(text);
  ASSERT_TRUE(parsed);
  const registry_detail::Key* many = parsed->findSubkey("MANY");
  ASSERT_TRUE(many);
  // "Many" is the spelling of its first appearance, as a parent in "\Many\K99999".
  EXPECT_EQ(many->name, "Many");
  // The repeated "k7" did not add a subkey, so there are still exactly kCount.
  ASSERT_EQ(many->subkeys.size(), kCount);
  // The order is case-insensitive and textual, so "K10" comes before "K2".
  EXPECT_TRUE(std::is_sorted(
      many->subkeys.begin(), many->subkeys.end(),
      [](const auto& a, const auto& b) { return compareNoCase(a.name, b.name) < 0; }));
  EXPECT_EQ(many->findSubkey("k99999")->name, "K99999");
  ASSERT_EQ(many->values.size(), kCount);
  // "V0" keeps its spelling and first place, but takes the Binary type and the byte 02 from the
  // later "v0" line.
  EXPECT_EQ(many->values.front().name, "V0");  // first spelling and place kept, last data wins
  EXPECT_EQ(many->values.front().type, RegistryType::Binary);
  EXPECT_EQ(many->values.front().data, std::vector<uint8_t>{2});
  EXPECT_EQ(many->values.back().name, "V" + std::to_string(kCount - 1));
}

TEST_F(Registry, DefaultLocationFollowsXdgConfigHome) {
  // With the override variable cleared, XDG_CONFIG_HOME decides the file location.
  unsetenv("VENDRAK_REGISTRY_FILE");
  setenv("XDG_CONFIG_HOME", m_tmp.path().c_str(), 1);
  EXPECT_EQ(registryFilePath(), m_tmp.path() + "/vendrak/registry.reg");
  // Creating a key writes the file at the computed path, which the stat call confirms.
  ASSERT_TRUE(RegistryKey::create("Software\\Here"));
  struct stat st;
  EXPECT_EQ(stat((m_tmp.path() + "/vendrak/registry.reg").c_str(), &st), 0);
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", m_tmp.path().c_str(), 1);
  // Without XDG_CONFIG_HOME, the path falls back to HOME/.config.
  EXPECT_EQ(registryFilePath(), m_tmp.path() + "/.config/vendrak/registry.reg");
}

// Two forked processes write 40 distinct values each. All 80 must survive, so each write has to
// merge with what the other process already saved.
TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kWriters = 2;
  constexpr int kValuesEach = 40;
  ASSERT_TRUE(RegistryKey::create("Software\\Race"));
  pid_t children[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    children[w] = fork();
    ASSERT_GE(children[w], 0);
    // In the child, _exit skips the exit handlers and test reporting copied from the parent. The
    // exit status alone reports success.
    if (children[w] == 0) {
      std::optional<RegistryKey> key = RegistryKey::open("Software\\Race");
      bool ok = key.has_value();
      for (int i = 0; ok && i < kValuesEach; ++i)
        ok = key->setDWord("w" + std::to_string(w) + "_" + std::to_string(i),
                           static_cast<uint32_t>(i));
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::optional<RegistryKey> key = RegistryKey::open("Software\\Race");
  // 2 writers × 40 values = 80. Every name and number must be present.
  EXPECT_EQ(key->values().size(), static_cast<size_t>(kWriters * kValuesEach));
  for (int w = 0; w < kWriters; ++w)
    for (int i = 0; i < kValuesEach; ++i)
      EXPECT_EQ(key->dword("w" + std::to_string(w) + "_" + std::to_string(i)),
                static_cast<uint32_t>(i));
}

// Three threads write t0..t19, t100..t119 and t200..t219, which are 60 distinct names, while also
// reading t0..t19 during the other threads' writes.
TEST_F(Registry, ThreadsWritingAtOnceLoseNothing) {
  ASSERT_TRUE(RegistryKey::create("Software\\Threads"));
  std::vector<std::thread> writers;
  for (int w = 0; w < 3; ++w)
    writers.emplace_back([w] {
      std::optional<RegistryKey> key = RegistryKey::open("Software\\Threads");
      for (int i = 0; key && i < 20; ++i) key->setDWord("t" + std::to_string(w * 100 + i), 7);
      for (int i = 0; key && i < 20; ++i) key->dword("t" + std::to_string(i));
    });
  for (std::thread& t : writers) t.join();
  EXPECT_EQ(RegistryKey::open("Software\\Threads")->values().size(), 60u);
}

}  // namespace
}  // namespace os
