// Whole runs on one local root in this process. One at a time: a second
// library instance finds the root taken and changes nothing. And the order
// in which a run's changes reach the disk, watched at the seam every one of
// them goes through: no file moves into the game before its bytes were
// synced, no journal goes before the moves it names were synced, and nothing
// put aside goes before the journal's removal was. A power cut between any
// two of these steps then leaves the old game or the new one. The runs are
// successful (with a patch that changes, deletes and makes files), undone
// after a failed move, and undone at the next start after a kill.

#include <gtest/gtest.h>

#include <ace/Init_ACE.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/tempfolder.h"
#include "tools/mmzfixture/metamapsigner.h"
#include "update/localfiles/nyrafileoperations.h"
#include "update/localfiles/nyralocalfiles.h"
#include "update/md5context.h"
#include "update/nyramanager.h"
#include "update/tests/transfertestsupport.h"
#include "update/tests/upgradedoubletest.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::writeText;

const std::string kData = std::string(VENDRAK_SOURCE_DIR) + "/update/tests/data/";

// One change or sync, its paths relative to the local root.
struct Step {
  std::string kind;  // rename, removeFile, removeFolder, writeJournal, syncData, syncNames
  std::vector<std::string> paths;
};

// Passes every change on and writes down the order they came in; the moves
// of a phase come from several threads at once.
class RecordingOperations : public NyraFileOperations {
 public:
  // Paths are written down relative to this root.
  void setRoot(std::string root) { m_root = std::move(root); }

  bool rename(NyraLocalFiles& files, const std::string& from, const std::string& to) override {
    note("rename", {from, to});
    return NyraFileOperations::rename(files, from, to);
  }
  bool removeFile(NyraLocalFiles& files, const std::string& path) override {
    note("removeFile", {path});
    return NyraFileOperations::removeFile(files, path);
  }
  bool removeFolderWithContents(NyraLocalFiles& files, const std::string& folder) override {
    note("removeFolder", {folder});
    return NyraFileOperations::removeFolderWithContents(files, folder);
  }
  bool writeJournal(NyraLocalFiles& files, const std::string& path,
                    std::string_view text) override {
    note("writeJournal", {path});
    return NyraFileOperations::writeJournal(files, path, text);
  }
  bool syncData(NyraLocalFiles& files, const std::vector<std::string>& paths) override {
    note("syncData", paths);
    return NyraFileOperations::syncData(files, paths);
  }
  bool syncNames(NyraLocalFiles& files, const std::vector<std::string>& paths) override {
    note("syncNames", paths);
    return NyraFileOperations::syncNames(files, paths);
  }

  std::vector<Step> steps() const {
    std::lock_guard guard(m_lock);
    return m_steps;
  }

 private:
  void note(const char* kind, const std::vector<std::string>& paths) {
    Step step{kind, {}};
    for (std::string path : paths) {
      path.erase(0, path.compare(0, m_root.size(), m_root) == 0 ? m_root.size() : 0);
      std::replace(path.begin(), path.end(), '/', '\\');
      step.paths.push_back(path);
    }
    std::lock_guard guard(m_lock);
    m_steps.push_back(std::move(step));
  }

  std::string m_root;
  mutable std::mutex m_lock;
  std::vector<Step> m_steps;
};

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool inGame(const std::string& path) {
  return !startsWith(path, "_xfer\\");
}

bool putAside(const std::string& path) {
  return startsWith(path, "_xfer\\~replaced");
}

// The first step that breaks the order, described; empty when none does.
// A run that undoes another's moves finds that run's journal on the disk.
std::string firstMisorder(const std::vector<Step>& steps, bool journalFound = false) {
  std::vector<std::string> synced;  // files whose bytes were synced
  bool journalWritten = journalFound;
  int lastRename = -1;
  int lastNamesSync = -1;
  int journalRemoved = -1;
  for (int i = 0; i < int(steps.size()); ++i) {
    const Step& step = steps[size_t(i)];
    const std::string at = "step " + std::to_string(i) + " (" + step.kind + " " +
                           (step.paths.empty() ? "" : step.paths[0]) + ")";
    if (step.kind == "syncData") synced.insert(synced.end(), step.paths.begin(), step.paths.end());
    if (step.kind == "syncNames") lastNamesSync = i;
    if (step.kind == "writeJournal") journalWritten = true;
    if (step.kind == "rename") {
      const std::string& from = step.paths[0];
      const std::string& to = step.paths[1];
      if (!journalWritten) return at + ": a move before the journal was written";
      // A file coming in from a transfer or staging copy; copies coming back
      // from aside were in the game, synced, before.
      if (inGame(to) && !inGame(from) && !putAside(from) &&
          std::find(synced.begin(), synced.end(), from) == synced.end())
        return at + ": moved into the game before its bytes were synced";
      lastRename = i;
    }
    const bool removesJournal =
        step.kind == "removeFile" && step.paths[0] == "_xfer\\~moves.journal";
    if (removesJournal) {
      if (lastNamesSync < lastRename) return at + ": the journal went before the moves were synced";
      journalRemoved = i;
    }
    const bool removesAside =
        (step.kind == "removeFile" || step.kind == "removeFolder") && putAside(step.paths[0]);
    if (removesAside) {
      if (lastNamesSync < lastRename)
        return at + ": what was replaced went before the moves were synced";
      if (lastNamesSync < journalRemoved)
        return at + ": what was replaced went before the journal's removal was synced";
    }
  }
  return {};
}

int count(const std::vector<Step>& steps, const std::function<bool(const Step&)>& which) {
  return int(std::count_if(steps.begin(), steps.end(), which));
}

// The checker itself: each of these orders is one a power cut can break.
TEST(DiskOrder, TheCheckFindsEachMisorder) {
  const Step journal{"writeJournal", {"_xfer\\~moves.journal"}};
  const Step data{"syncData", {"_xfer\\a.txt"}};
  const Step in{"rename", {"_xfer\\a.txt", "a.txt"}};
  const Step aside{"rename", {"a.txt", "_xfer\\~replaced\\a.txt"}};
  const Step names{"syncNames", {"a.txt"}};
  const Step dropJournal{"removeFile", {"_xfer\\~moves.journal"}};
  const Step dropAside{"removeFolder", {"_xfer\\~replaced"}};
  const std::vector<std::pair<std::vector<Step>, std::string>> cases = {
      {{data, journal, aside, in, names, dropJournal, names, dropAside}, ""},
      {{journal, aside, in, names, dropJournal, names, dropAside}, "before its bytes were synced"},
      {{data, aside, in}, "before the journal was written"},
      {{data, journal, aside, in, dropJournal}, "the journal went before the moves were synced"},
      {{data, journal, aside, in, names, dropAside, dropJournal}, ""},
      {{data, journal, aside, in, dropAside}, "what was replaced went before the moves"},
      {{data, journal, aside, in, names, dropJournal, dropAside}, "journal's removal was synced"},
  };
  for (const auto& [steps, fault] : cases) {
    const std::string found = firstMisorder(steps);
    if (fault.empty())
      EXPECT_EQ(found, "");
    else
      EXPECT_NE(found.find(fault), std::string::npos) << found;
  }
}

using transfertest::md5Text;
using transfertest::RecordingMonitor;

std::string resourceLine(const std::string& name, const std::string& data,
                         const std::string& extra = "") {
  return "resource " + name + " { size " + std::to_string(data.size()) + ", md5 " + md5Text(data) +
         extra + " }\n";
}

using Files = std::map<std::string, std::string>;

// Version A in the install folder, B offered by a file source: a changed,
// a new and a dropped loose file, and a patch that changes one file,
// deletes the one B drops and makes one the metamap does not list.
const Files kVersionA = {{"a.txt", "alpha"}, {"game.dat", "game 1.0"}, {"old.dat", "gone in 1.1"}};
const Files kVersionB = {
    {"a.txt", "alpha, 1.1"}, {"sub/c.txt", "gamma"}, {"game.dat", "game 1.1"}, {"made.dat", "m"}};

class RunOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    ACE::init();
    m_local = m_scratch.folder() / "local";
    m_source = m_scratch.folder() / "src";
    fs::create_directories(m_local);
    fs::create_directories(m_source);
    fs::copy_file(kData + "nyrademo.ElG", m_scratch.folder() / "nyrademo.ElG");
    // Both settings are read once per process; every test has its own.
    setenv("QXNYRA_KEY_DIR", m_scratch.folder().c_str(), 1);
    setenv("QXNYRA_PATCH_DIR", upgradedouble::folder("full").c_str(), 1);
    for (const auto& [name, data] : kVersionA) writeText(m_local / name, data);
    std::string installed;
    for (const auto& [name, data] : kVersionA) installed += resourceLine(name, data);
    writeText(m_local / "nyrademo.mmz", signedMetamap(installed, "1.0"));

    writeText(m_source / "a.txt", "alpha, 1.1");
    writeText(m_source / "sub" / "c.txt", "gamma");
    const std::string patch =
        upgradedouble::patch({{"game.dat", "game 1.1"}, {"made.dat", "m"}}, {"old.dat"});
    writeText(m_source / "to11.pat", patch);
    writeText(
        m_source / "nyrademo.mmz",
        signedMetamap(resourceLine("a.txt", "alpha, 1.1") + resourceLine("sub\\c.txt", "gamma") +
                          "bundle to11[1.1] { mime patch, name to11.pat, size " +
                          std::to_string(patch.size()) + ", md5 " + md5Text(patch) +
                          ", autoextract from [1.0] }\n" +
                          resourceLine("game.dat[1.1]", "game 1.1", ", bundle to11"),
                      "1.1"));

    m_manager.setPackageName("nyrademo");
    m_manager.setPackageVersion("1.0");
    m_manager.setLocalRootPath((m_local.string() + "/").c_str());
    m_manager.setSourceAddress(("file://\"" + m_source.string() + "\"").c_str());
    m_recorder.setRoot(m_local.string() + "/");
    m_manager.run().useFileOperations(&m_recorder);
  }
  void TearDown() override { m_manager.run().useFileOperations(nullptr); }

  std::string signedMetamap(const std::string& body, const std::string& version) const {
    std::string source = m_source.string();
    std::replace(source.begin(), source.end(), '/', '\\');
    const std::string text =
        "<?nyra version=\"1.0\"?>\nmime patch = \"application/rtpatch\";\n"
        "platform win = \"Win32\";\nlocator main { source \"file://" +
        source + "\" }\nwin package nyrademo[" + version + "] { locator main }\n" + body;
    const auto signedText =
        mmzfixture::signMetamap(text, "nyrademo", "ElGamal", (kData + "nyrademo.ElG.key").c_str());
    return mmzfixture::storedZip("nyrademo.mmm", signedText.value_or(""));
  }
  Files game() const {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(m_local)) {
      const std::string name = fs::relative(entry.path(), m_local).string();
      if (entry.is_regular_file() && name != "nyrademo.mmz" && !startsWith(name, "_xfer"))
        files[name] = readText(entry.path());
    }
    return files;
  }

  testsupport::TempFolder m_scratch;
  fs::path m_local, m_source;
  NyraManager m_manager;
  RecordingOperations m_recorder;
};

bool renamesFrom(const Step& step, const std::string& folder) {
  return step.kind == "rename" && startsWith(step.paths[0], folder);
}

TEST_F(RunOnDisk, ASuccessfulRunSyncsBeforeEachStepThatDependsOnIt) {
  ASSERT_EQ(m_manager.updatePackage(false, true), 1);
  EXPECT_EQ(game(), kVersionB);
  const std::vector<Step> steps = m_recorder.steps();
  EXPECT_EQ(firstMisorder(steps), "");
  // Loose files from the transfer folder, the patch's files from staging,
  // the dropped file aside, and the journal gone before what it put aside.
  EXPECT_EQ(count(steps, [](const Step& s) { return renamesFrom(s, "_xfer\\a.txt"); }), 1);
  EXPECT_EQ(count(steps, [](const Step& s) { return renamesFrom(s, "_xfer\\~staged\\"); }), 2);
  EXPECT_EQ(count(steps,
                  [](const Step& s) {
                    return s.kind == "rename" && s.paths[0] == "old.dat" && putAside(s.paths[1]);
                  }),
            1);
  EXPECT_EQ(count(steps, [](const Step& s) { return s.kind == "removeFolder"; }), 1);
}

TEST_F(RunOnDisk, AFailedMoveIsUndoneInTheSameOrder) {
  // A folder of the player's where the new file goes: the move phase fails.
  writeText(m_local / "sub" / "c.txt" / "saved.dat", "the player's");
  EXPECT_EQ(m_manager.updatePackage(false, true), 0);
  Files expected = kVersionA;
  expected["sub/c.txt/saved.dat"] = "the player's";
  EXPECT_EQ(game(), expected);
  const std::vector<Step> steps = m_recorder.steps();
  EXPECT_EQ(firstMisorder(steps), "");
  EXPECT_GE(count(steps, [](const Step& s) { return renamesFrom(s, "a.txt"); }), 2)
      << "moved aside and back";
}

TEST_F(RunOnDisk, ARunKilledWhileMovingIsUndoneInTheSameOrderAtTheNextStart) {
  // What a run killed between two moves leaves: a new a.txt in place, the
  // old one aside, and the journal naming both.
  writeText(m_local / "_xfer" / "~replaced" / "a.txt", "alpha");
  writeText(m_local / "a.txt", "alpha, 1.1");
  writeText(m_local / "_xfer" / "~moves.journal",
            "qxnyra move journal 1\nmove\ta.txt\t_xfer\\a.txt\t_xfer\\~replaced\\a.txt\n");
  EXPECT_EQ(m_manager.updatePackage(true, true), 3);
  EXPECT_EQ(game(), kVersionA);
  const std::vector<Step> steps = m_recorder.steps();
  EXPECT_EQ(firstMisorder(steps, true), "");
  ASSERT_GE(steps.size(), 5u);
  EXPECT_EQ(steps[0].kind, "rename");
  EXPECT_EQ(steps[0].paths, (std::vector<std::string>{"a.txt", "_xfer\\a.txt"}));
  EXPECT_EQ(steps[1].paths, (std::vector<std::string>{"_xfer\\~replaced\\a.txt", "a.txt"}));
}

// Holds the run where it reports its first move until released.
class HoldingMonitor : public RecordingMonitor {
 public:
  void report(const char* name, NyraStatus* status) override {
    RecordingMonitor::report(name, status);
    if (status->code == 8 && !m_held.exchange(true)) {
      m_reached.set_value();
      m_release.get_future().wait();
    }
  }
  std::promise<void> m_reached;
  std::promise<void> m_release;

 private:
  std::atomic<bool> m_held{false};
};

TEST_F(RunOnDisk, ASecondLibraryInstanceFindsTheRootTakenAndChangesNothing) {
  m_manager.run().useFileOperations(nullptr);
  HoldingMonitor holding;
  m_manager.setMonitor(&holding);
  ASSERT_EQ(m_manager.updatePackage(false, false), 2);
  holding.m_reached.get_future().wait();

  NyraManager second;
  RecordingMonitor heard;
  second.setMonitor(&heard);
  second.setPackageName("nyrademo");
  second.setPackageVersion("1.0");
  // The same folder, spelled through a link.
  fs::create_directory_symlink(m_local, m_scratch.folder() / "alias");
  second.setLocalRootPath((m_scratch.folder() / "alias").c_str());
  second.setSourceAddress(("file://\"" + m_source.string() + "\"").c_str());
  EXPECT_EQ(second.updatePackage(true, true), 7);
  EXPECT_EQ(nyraErrorNumber(), 16);
  ASSERT_EQ(heard.reports().size(), 1u);
  EXPECT_EQ(heard.reports()[0].code, -9);
  EXPECT_EQ(heard.reports()[0].value, 16);
  EXPECT_EQ(heard.reports()[0].text,
            "another update is running in " + (m_scratch.folder() / "alias").string());

  holding.m_release.set_value();
  m_manager.run().waitForEnd();
  EXPECT_EQ(game(), kVersionB);
  m_manager.setMonitor(nullptr);
  // Once the first run ended, the second may run.
  second.setPackageVersion("1.1");
  EXPECT_EQ(second.updatePackage(true, true), 1);
  second.setMonitor(nullptr);
}

}  // namespace
