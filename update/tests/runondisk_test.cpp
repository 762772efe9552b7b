// Whole runs on one local root in this process. One at a time: a second
// library instance finds the root taken and changes nothing. And the order
// in which a run's changes reach the disk, watched at the seam every one of
// them goes through: no file moves into the game before its bytes were
// synced, no journal goes before every folder whose names the moves changed
// was synced, and nothing put aside goes before the journal's removal was.
// A power cut between any two of these steps then leaves the old game or
// the new one. The runs are successful (loose files, a zip and a patch that
// changes, deletes and makes files), undone after a failed move, undone at
// the next start after a kill, stopped in a child process before each of
// their steps in turn (and so are the undos at the next start), and run on
// a disk whose syncs fail.

#include <gtest/gtest.h>

#include <ace/Init_ACE.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/tempfolder.h"
#include "testsupport/ziptestsupport.h"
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
  std::string kind;  // rename, removeFile, removeEmptyFolder, removeFolder, writeJournal,
                     // syncData, syncNames
  std::vector<std::string> paths;
};

// The exit status of a child process that a test ended before one of its
// steps, as a power cut would end it.
constexpr int kStopped = 99;

// Passes every change on and writes down the order they came in; the moves
// of a phase come from several threads at once. It can also end the process
// at once right before a chosen step, or fail the syncs from a chosen one on.
class RecordingOperations : public NyraFileOperations {
 public:
  // Paths are written down relative to this root.
  void setRoot(std::string root) { m_root = std::move(root); }
  // The process ends (_exit, nothing cleared up) right before the first
  // step that stop says yes to.
  void stopBefore(std::function<bool(const Step&)> stop) { m_stop = std::move(stop); }
  // The syncs and journal writes from the n-th (counted from 1) on fail
  // with error number 5, as on a disk gone bad.
  void failSyncsFrom(int n) { m_failFrom = n; }
  // The step of the first sync that failed; -1 when none did.
  int firstFailure() const {
    std::lock_guard guard(m_lock);
    return m_firstFailure;
  }

  bool rename(NyraLocalFiles& files, const std::string& from, const std::string& to) override {
    return note("rename", {from, to}) && NyraFileOperations::rename(files, from, to);
  }
  bool removeFile(NyraLocalFiles& files, const std::string& path) override {
    return note("removeFile", {path}) && NyraFileOperations::removeFile(files, path);
  }
  bool removeEmptyFolder(NyraLocalFiles& files, const std::string& folder) override {
    return note("removeEmptyFolder", {folder}) &&
           NyraFileOperations::removeEmptyFolder(files, folder);
  }
  bool removeFolderWithContents(NyraLocalFiles& files, const std::string& folder) override {
    return note("removeFolder", {folder}) &&
           NyraFileOperations::removeFolderWithContents(files, folder);
  }
  bool writeJournal(NyraLocalFiles& files, const std::string& path,
                    std::string_view text) override {
    return note("writeJournal", {path}) && NyraFileOperations::writeJournal(files, path, text);
  }
  bool syncData(NyraLocalFiles& files, const std::vector<std::string>& paths) override {
    return note("syncData", paths) && NyraFileOperations::syncData(files, paths);
  }
  bool syncNames(NyraLocalFiles& files, const std::vector<std::string>& paths) override {
    return note("syncNames", paths) && NyraFileOperations::syncNames(files, paths);
  }

  std::vector<Step> steps() const {
    std::lock_guard guard(m_lock);
    return m_steps;
  }

 private:
  // False for a sync that is to fail.
  bool note(const char* kind, const std::vector<std::string>& paths) {
    Step step{kind, {}};
    for (std::string path : paths) {
      path.erase(0, path.compare(0, m_root.size(), m_root) == 0 ? m_root.size() : 0);
      std::replace(path.begin(), path.end(), '/', '\\');
      step.paths.push_back(path);
    }
    std::lock_guard guard(m_lock);
    if (m_stop && m_stop(step)) _exit(kStopped);
    const bool sync =
        step.kind == "syncData" || step.kind == "syncNames" || step.kind == "writeJournal";
    m_steps.push_back(std::move(step));
    if (!sync || m_failFrom <= 0 || ++m_syncs < m_failFrom) return true;
    if (m_firstFailure < 0) m_firstFailure = int(m_steps.size()) - 1;
    errno = EIO;
    setNyraErrorFromSystem();
    return false;
  }

  std::string m_root;
  mutable std::mutex m_lock;
  std::vector<Step> m_steps;
  std::function<bool(const Step&)> m_stop;
  int m_failFrom = 0;
  int m_syncs = 0;
  int m_firstFailure = -1;
};

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

const std::string kJournal = "_xfer\\~moves.journal";

bool inGame(const std::string& path) {
  return !startsWith(path, "_xfer\\");
}

bool putAside(const std::string& path) {
  return startsWith(path, "_xfer\\~replaced");
}

std::string parentOf(const std::string& path) {
  const size_t split = path.find_last_of('\\');
  return split == std::string::npos ? std::string() : path.substr(0, split);
}

// The first step that breaks the order, described; empty when none does.
// foldersBefore holds the folders below the local root before the run ("" is
// the root). A run that undoes another's moves finds that run's journal.
//
// A folder whose names a step changed (a file renamed into or out of it, a
// folder made or removed in it) must be synced before the journal goes,
// each one: a sync of another folder does not make its names last.
std::string firstMisorder(const std::vector<Step>& steps,
                          const std::set<std::string>& foldersBefore, bool journalFound = false) {
  std::set<std::string> synced;  // files whose bytes were synced
  std::set<std::string> folders = foldersBefore;
  std::set<std::string> unsynced;  // folders whose changed names were not synced since
  bool rootSynced = false;         // some names of the root were synced
  bool journalLive = journalFound;
  bool journalEndSynced = false;  // the journal's folder was synced while it was gone
  for (int i = 0; i < int(steps.size()); ++i) {
    const Step& step = steps[size_t(i)];
    const std::string at = "step " + std::to_string(i) + " (" + step.kind + " " +
                           (step.paths.empty() ? "" : step.paths[0]) + ")";
    if (step.kind == "syncData") synced.insert(step.paths.begin(), step.paths.end());
    if (step.kind == "syncNames")
      for (const std::string& path : step.paths) {
        unsynced.erase(parentOf(path));
        rootSynced = rootSynced || parentOf(path).empty();
        journalEndSynced = journalEndSynced || (!journalLive && parentOf(path) == "_xfer");
      }
    if (step.kind == "writeJournal") {
      if (!journalLive && !folders.count("_xfer") && !rootSynced)
        return at + ": the journal was written before the transfer folder's name was synced";
      journalLive = true;
    }
    if (step.kind == "rename") {
      const std::string& from = step.paths[0];
      const std::string& to = step.paths[1];
      if (!journalLive) return at + ": a move before the journal was written";
      // A file coming in from a transfer or staging copy; copies coming back
      // from aside were in the game, synced, before.
      if (inGame(to) && !inGame(from) && !putAside(from) && !synced.count(from))
        return at + ": moved into the game before its bytes were synced";
      unsynced.insert(parentOf(from));
      unsynced.insert(parentOf(to));
      // The folders made on the way to a file in the game or an aside place.
      if (inGame(to) || putAside(to))
        for (size_t end = to.find('\\', putAside(to) ? 6 : 0); end != std::string::npos;
             end = to.find('\\', end + 1))
          if (folders.insert(to.substr(0, end)).second)
            unsynced.insert(parentOf(to.substr(0, end)));
    }
    if (step.kind == "removeEmptyFolder") {
      folders.erase(step.paths[0]);
      unsynced.insert(parentOf(step.paths[0]));
    }
    if (step.kind == "removeFile" && step.paths[0] == kJournal) {
      if (!unsynced.empty())
        return at + ": the journal went before the names in \"" + *unsynced.begin() +
               "\" were synced";
      journalLive = false;
      journalEndSynced = false;
    } else if (step.kind == "removeFile" || step.kind == "removeFolder") {
      const std::string& path = step.paths[0];
      if (putAside(path) && journalLive) return at + ": what was replaced went before the journal";
      if (putAside(path) && !journalEndSynced)
        return at + ": what was replaced went before the journal's removal was synced";
      if (!inGame(path) && journalLive)
        return at + ": a file the journal may name went before the journal";
    }
  }
  return {};
}

int count(const std::vector<Step>& steps, const std::function<bool(const Step&)>& which) {
  return int(std::count_if(steps.begin(), steps.end(), which));
}

// The checker itself: each of these orders is one a power cut can break.
TEST(DiskOrder, TheCheckFindsEachMisorder) {
  const Step journal{"writeJournal", {kJournal}};
  const Step data{"syncData", {"_xfer\\a.txt"}};
  const Step in{"rename", {"_xfer\\a.txt", "a.txt"}};
  const Step aside{"rename", {"a.txt", "_xfer\\~replaced\\a.txt"}};
  // The game's folder, the aside folder, and the transfer folder that holds
  // the copy and the new aside folder.
  const Step names{"syncNames", {"a.txt", "_xfer\\~replaced\\a.txt", "_xfer\\~replaced"}};
  const Step gameNames{"syncNames", {"a.txt"}};
  const Step dropJournal{"removeFile", {kJournal}};
  const Step journalGone{"syncNames", {kJournal}};
  const Step dropAside{"removeFolder", {"_xfer\\~replaced"}};
  const Step dropStaging{"removeFolder", {"_xfer\\~staged"}};
  const Step dataDeep{"syncData", {"_xfer\\c.txt"}};
  const Step inDeep{"rename", {"_xfer\\c.txt", "sub\\deep\\c.txt"}};
  const Step deepNames{"syncNames", {"sub\\deep\\c.txt", "_xfer\\c.txt", "sub"}};
  const Step allDeepNames{"syncNames", {"sub\\deep\\c.txt", "_xfer\\c.txt", "sub\\deep", "sub"}};
  const Step transferMade{"syncNames", {"_xfer"}};
  const std::set<std::string> withTransfer = {"", "_xfer"};
  struct Case {
    std::vector<Step> steps;
    std::set<std::string> before;
    std::string fault;
  };
  const std::vector<Case> cases = {
      {{data, journal, aside, in, names, dropJournal, journalGone, dropAside}, withTransfer, ""},
      {{journal, aside, in}, withTransfer, "before its bytes were synced"},
      {{data, aside, in}, withTransfer, "before the journal was written"},
      {{data, journal, aside, in, dropJournal}, withTransfer, "the journal went before the names"},
      {{data, journal, aside, in, gameNames, dropJournal},
       withTransfer,
       "the journal went before the names in \"_xfer\""},
      {{dataDeep, journal, inDeep, deepNames, dropJournal},
       withTransfer,
       "the journal went before the names in \"sub\""},
      {{dataDeep, journal, inDeep, allDeepNames, dropJournal, journalGone, dropStaging},
       withTransfer,
       ""},
      {{data, journal, aside, in, names, dropAside, dropJournal},
       withTransfer,
       "went before the journal"},
      {{data, journal, aside, in, names, dropJournal, dropAside},
       withTransfer,
       "journal's removal was synced"},
      {{data, journal, dropStaging}, withTransfer, "may name went before the journal"},
      {{data, journal}, {""}, "before the transfer folder's name was synced"},
      {{transferMade, data, journal}, {""}, ""},
  };
  for (const Case& c : cases) {
    const std::string found = firstMisorder(c.steps, c.before);
    if (c.fault.empty())
      EXPECT_EQ(found, "");
    else
      EXPECT_NE(found.find(c.fault), std::string::npos) << "\"" << found << "\", not " << c.fault;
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

// Version A in the install folder, B offered by a file source: two loose
// files changed and one new in a new nested folder; a zip whose entries
// replace two files (one nested) and add one in a new folder; a patch that
// changes a file, deletes the one B drops and makes one the metamap does
// not list.
const Files kVersionA = {{"a.txt", "alpha"},       {"b.txt", "beta"},
                         {"game.dat", "game 1.0"}, {"old.dat", "gone in 1.1"},
                         {"x.txt", "ex 1.0"},      {"maps/lvl/y.txt", "why 1.0"}};
const Files kVersionB = {
    {"a.txt", "alpha, 1.1"},       {"b.txt", "beta, 1.1"}, {"sub/deep/c.txt", "gamma"},
    {"game.dat", "game 1.1"},      {"made.dat", "m"},      {"x.txt", "ex 1.1"},
    {"maps/lvl/y.txt", "why 1.1"}, {"z/new.txt", "new"}};
const Files kZipped = {{"x.txt", "ex 1.1"}, {"maps/lvl/y.txt", "why 1.1"}, {"z/new.txt", "new"}};

std::string windowsName(std::string name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// The files, the metamap and every folder that holds one (as "name/").
Files withFolders(const Files& files, const std::string& metamap) {
  Files all = files;
  all["nyrademo.mmz"] = metamap;
  for (const auto& [name, data] : files)
    for (size_t end = name.find('/'); end != std::string::npos; end = name.find('/', end + 1))
      all[name.substr(0, end) + "/"] = "";
  return all;
}

// A fork copies only the calling thread: one forked while others run may
// find their locks held for ever, and the thread sanitizer refuses it.
size_t threadCount() {
  return size_t(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// The threads of this process while none of its own runs. A thread made and
// ended first has the thread sanitizer start the helper thread it keeps from
// the first thread on, so that one is counted too.
size_t idleThreadCount() {
  std::thread([] {}).join();
  return threadCount();
}

// Runs body in a child process and waits for it: body's result as exit
// status, kStopped when a step stopped it, -1 when it did not exit. The
// child ends with _exit, clearing nothing up, as a killed process would;
// what a sanitizer reports in it is appended to log.
int inChild(const std::function<int()>& body, const fs::path& log) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) ::dup2(fd, 2);
    _exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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
    for (const auto& [name, data] : kVersionA) installed += resourceLine(windowsName(name), data);
    m_metamapA = signedMetamap(installed, "1.0");
    writeText(m_local / "nyrademo.mmz", m_metamapA);

    writeText(m_source / "a.txt", "alpha, 1.1");
    writeText(m_source / "b.txt", "beta, 1.1");
    writeText(m_source / "sub" / "deep" / "c.txt", "gamma");
    ziptest::ZipBuilder zip;
    std::string zipped;
    for (const auto& [name, data] : kZipped) {
      zip.add(name, data);
      zipped += resourceLine(windowsName(name), data, ", bundle data");
    }
    zip.writeTo(m_source / "data.zip");
    const std::string zipBytes = readText(m_source / "data.zip");
    const std::string patch =
        upgradedouble::patch({{"game.dat", "game 1.1"}, {"made.dat", "m"}}, {"old.dat"});
    writeText(m_source / "to11.pat", patch);
    m_metamapB = signedMetamap(
        resourceLine("a.txt", "alpha, 1.1") + resourceLine("b.txt", "beta, 1.1") +
            resourceLine("sub\\deep\\c.txt", "gamma") +
            "bundle data { mime zip, name data.zip, size " + std::to_string(zipBytes.size()) +
            ", md5 " + md5Text(zipBytes) + ", autoextract }\n" + zipped +
            "bundle to11[1.1] { mime patch, name to11.pat, size " + std::to_string(patch.size()) +
            ", md5 " + md5Text(patch) + ", autoextract from [1.0] }\n" +
            resourceLine("game.dat[1.1]", "game 1.1", ", bundle to11"),
        "1.1");
    writeText(m_source / "nyrademo.mmz", m_metamapB);

    configure(m_manager);
    m_recorder.setRoot(m_local.string() + "/");
    m_manager.run().useFileOperations(&m_recorder);
  }
  void TearDown() override { m_manager.run().useFileOperations(nullptr); }

  std::string signedMetamap(const std::string& body, const std::string& version) const {
    std::string source = m_source.string();
    std::replace(source.begin(), source.end(), '/', '\\');
    const std::string text =
        "<?nyra version=\"1.0\"?>\nmime patch = \"application/rtpatch\";\n"
        "mime zip = \"application/zip\";\nplatform win = \"Win32\";\n"
        "locator main { source \"file://" +
        source + "\" }\nwin package nyrademo[" + version + "] { locator main }\n" + body;
    const auto signedText =
        mmzfixture::signMetamap(text, "nyrademo", "ElGamal", (kData + "nyrademo.ElG.key").c_str());
    return mmzfixture::storedZip("nyrademo.mmm", signedText.value_or(""));
  }
  // A library instance on the install folder, as the host makes one at
  // each start.
  void configure(NyraManager& manager) const {
    manager.setPackageName("nyrademo");
    manager.setPackageVersion("1.0");
    manager.setLocalRootPath((m_local.string() + "/").c_str());
    manager.setSourceAddress(("file://\"" + m_source.string() + "\"").c_str());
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
  // The install folder as the player sees it: every file with its bytes and
  // every folder, the run's own transfer folder aside.
  Files installFolder() const {
    Files files;
    for (auto it = fs::recursive_directory_iterator(m_local); it != fs::end(it); ++it) {
      const std::string name = fs::relative(it->path(), m_local).string();
      if (name == "_xfer") {
        it.disable_recursion_pending();
      } else if (it->is_symlink()) {
        files[name] = "->" + fs::read_symlink(it->path()).string();
      } else if (it->is_directory()) {
        files[name + "/"] = "";
      } else {
        files[name] = readText(it->path());
      }
    }
    return files;
  }
  // The folders below the install folder, as the run names them ("" is
  // the install folder itself).
  std::set<std::string> folders() const {
    std::set<std::string> names = {""};
    for (const auto& entry : fs::recursive_directory_iterator(m_local))
      if (entry.is_directory()) names.insert(windowsName(fs::relative(entry.path(), m_local)));
    return names;
  }
  // What the run keeps of its own while it works, none of which outlasts a
  // start that found the run's end.
  void expectNothingOfTheRunLeft() const {
    for (const char* own : {"~moves.journal", "~moves.journal.new", "~replaced", "~staged"})
      EXPECT_FALSE(fs::exists(m_local / "_xfer" / own)) << own;
  }
  // Everything of the scratch folder but the install folder.
  Files outside() const {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(m_scratch.folder())) {
      const std::string name = fs::relative(entry.path(), m_scratch.folder()).string();
      if (entry.is_regular_file() && !startsWith(name, "local/"))
        files[name] = readText(entry.path());
    }
    return files;
  }
  // The install folder as it is now, to come back to with restore.
  void save(const fs::path& copy) const {
    fs::remove_all(copy);
    fs::copy(m_local, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  void restore(const fs::path& copy) const {
    fs::remove_all(m_local);
    fs::copy(copy, m_local, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }

  // A fresh library instance, as the host makes one at each start, runs an
  // update through operations: its result. Offline, no source can be
  // reached, and the run does nothing but undo or finish what an earlier
  // one left. In a child process, the run ends with the process (_exit,
  // nothing cleared up) or is stopped (kStopped); in this one, the
  // library's threads end before it returns.
  int update(RecordingOperations& operations, bool offline, bool inChildProcess) {
    const auto run = [&] {
      NyraManager manager;
      configure(manager);
      operations.setRoot(m_local.string() + "/");
      manager.run().useFileOperations(&operations);
      return manager.updatePackage(false, true);
    };
    const fs::path away = m_source.string() + ".offline";
    if (offline) fs::rename(m_source, away);
    const int result = inChildProcess ? inChild(run, m_logs.folder() / "children.log") : run();
    if (offline) fs::rename(away, m_source);
    return result;
  }
  // The next start, offline, in this process: it undoes or finishes what
  // the run before left in the order a power cut cannot break.
  void expectOrderlyNextStart() {
    RecordingOperations recording;
    const std::set<std::string> before = folders();
    const bool journalFound = fs::exists(m_local / "_xfer" / "~moves.journal");
    update(recording, true, false);
    EXPECT_EQ(firstMisorder(recording.steps(), before, journalFound), "");
  }
  // Whatever a sanitizer found in the children.
  void expectCleanChildren() const {
    const fs::path log = m_logs.folder() / "children.log";
    const std::string text = fs::exists(log) ? readText(log) : "";
    EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
    EXPECT_EQ(text.find("runtime error:"), std::string::npos) << text;
  }

  testsupport::TempFolder m_scratch;
  testsupport::TempFolder m_logs;  // saved states and the children's output
  fs::path m_local, m_source;
  std::string m_metamapA, m_metamapB;
  NyraManager m_manager;
  RecordingOperations m_recorder;
};

bool renamesFrom(const Step& step, const std::string& folder) {
  return step.kind == "rename" && startsWith(step.paths[0], folder);
}

TEST_F(RunOnDisk, ASuccessfulRunSyncsBeforeEachStepThatDependsOnIt) {
  const std::set<std::string> before = folders();
  ASSERT_EQ(m_manager.updatePackage(false, true), 1);
  EXPECT_EQ(game(), kVersionB);
  const std::vector<Step> steps = m_recorder.steps();
  EXPECT_EQ(firstMisorder(steps, before), "");
  // Loose files from the transfer folder, the patch's and the zip's files
  // from staging, the dropped file aside, and the journal gone before what
  // it put aside and what the run staged.
  EXPECT_EQ(count(steps, [](const Step& s) { return renamesFrom(s, "_xfer\\a.txt"); }), 1);
  EXPECT_EQ(count(steps, [](const Step& s) { return renamesFrom(s, "_xfer\\~staged\\"); }), 5);
  EXPECT_EQ(count(steps,
                  [](const Step& s) {
                    return s.kind == "rename" && s.paths[0] == "old.dat" && putAside(s.paths[1]);
                  }),
            1);
  EXPECT_EQ(count(steps, [](const Step& s) { return s.kind == "removeFolder"; }), 2);
}

TEST_F(RunOnDisk, AFailedMoveIsUndoneInTheSameOrder) {
  // A folder of the player's where the new file goes: the move phase fails.
  writeText(m_local / "sub" / "deep" / "c.txt" / "saved.dat", "the player's");
  const std::set<std::string> before = folders();
  EXPECT_EQ(m_manager.updatePackage(false, true), 0);
  Files expected = kVersionA;
  expected["sub/deep/c.txt/saved.dat"] = "the player's";
  EXPECT_EQ(game(), expected);
  const std::vector<Step> steps = m_recorder.steps();
  EXPECT_EQ(firstMisorder(steps, before), "");
  EXPECT_GE(count(steps, [](const Step& s) { return renamesFrom(s, "a.txt"); }), 2)
      << "moved aside and back";
}

TEST_F(RunOnDisk, ARunKilledWhileMovingIsUndoneInTheSameOrderAtTheNextStart) {
  // What a run killed between two moves leaves: a new a.txt in place, the
  // old one aside, and the journal naming both (as the version before this
  // one wrote it).
  writeText(m_local / "_xfer" / "~replaced" / "a.txt", "alpha");
  writeText(m_local / "a.txt", "alpha, 1.1");
  writeText(m_local / "_xfer" / "~moves.journal",
            "qxnyra move journal 1\nmove\ta.txt\t_xfer\\a.txt\t_xfer\\~replaced\\a.txt\n");
  const std::set<std::string> before = folders();
  EXPECT_EQ(m_manager.updatePackage(true, true), 3);
  EXPECT_EQ(game(), kVersionA);
  const std::vector<Step> steps = m_recorder.steps();
  EXPECT_EQ(firstMisorder(steps, before, true), "");
  ASSERT_GE(steps.size(), 5u);
  EXPECT_EQ(steps[0].kind, "rename");
  EXPECT_EQ(steps[0].paths, (std::vector<std::string>{"a.txt", "_xfer\\a.txt"}));
  EXPECT_EQ(steps[1].paths, (std::vector<std::string>{"_xfer\\~replaced\\a.txt", "a.txt"}));
}

// A run stopped right before each of its renames, removals and syncs in
// turn, in a child process that ends at once: the next start, offline,
// finds exactly A, or exactly B once the run's journal was gone, and never
// A again after that.
TEST_F(RunOnDisk, ARunStoppedBeforeAnyOfItsStepsEndsAtAOrBAtTheNextStart) {
  const Files versionA = withFolders(kVersionA, m_metamapA);
  const Files versionB = withFolders(kVersionB, m_metamapB);
  ASSERT_EQ(installFolder(), versionA);
  const size_t idle = idleThreadCount();
  const Files before = outside();
  const fs::path savedA = m_logs.folder() / "a";
  save(savedA);
  bool reachedB = false;
  for (int k = 1; k < 500; ++k) {
    SCOPED_TRACE("stopped before step " + std::to_string(k));
    restore(savedA);
    RecordingOperations stopping;
    int steps = 0;
    stopping.stopBefore([&](const Step&) { return ++steps == k; });
    ASSERT_EQ(threadCount(), idle) << "the library's threads of the start before are gone";
    const int status = update(stopping, false, true);
    expectOrderlyNextStart();
    const Files now = installFolder();
    if (now == versionB) {
      reachedB = true;
    } else {
      EXPECT_EQ(now, versionA) << "neither A nor B";
      EXPECT_FALSE(reachedB) << "A again after B";
    }
    expectNothingOfTheRunLeft();
    EXPECT_EQ(outside(), before);
    if (status != kStopped) {
      EXPECT_EQ(status, 1) << "the run that was not stopped";
      EXPECT_EQ(now, versionB);
      break;
    }
    if (HasFailure()) break;  // the first stop that fails tells the story
  }
  EXPECT_TRUE(reachedB);
  expectCleanChildren();
}

// An undo at the start stopped right before each of its own steps in turn:
// the start after it finishes the undo, whatever the stopped run had done.
struct StoppedRunCase {
  const char* label;
  std::string kind;  // the run stops before the n-th step of this kind
  std::string path;  // whose first path starts with this
  int n;
};

void PrintTo(const StoppedRunCase& c, std::ostream* out) {
  *out << c.label;
}

class StoppedUndo : public RunOnDisk, public testing::WithParamInterface<StoppedRunCase> {};

TEST_P(StoppedUndo, IsFinishedByTheNextStart) {
  const StoppedRunCase& c = GetParam();
  const Files versionA = withFolders(kVersionA, m_metamapA);
  const size_t idle = idleThreadCount();
  const Files before = outside();
  RecordingOperations stoppingRun;
  int seen = 0;
  stoppingRun.stopBefore([&](const Step& step) {
    return step.kind == c.kind && startsWith(step.paths[0], c.path) && ++seen == c.n;
  });
  ASSERT_EQ(update(stoppingRun, false, true), kStopped);
  ASSERT_TRUE(fs::exists(m_local / "_xfer" / "~moves.journal"));
  const fs::path stopped = m_logs.folder() / "stopped";
  save(stopped);
  for (int k = 1; k < 500; ++k) {
    SCOPED_TRACE("the undo stopped before step " + std::to_string(k));
    restore(stopped);
    RecordingOperations stoppingUndo;
    int steps = 0;
    stoppingUndo.stopBefore([&](const Step&) { return ++steps == k; });
    ASSERT_EQ(threadCount(), idle);
    const int status = update(stoppingUndo, true, true);
    expectOrderlyNextStart();
    EXPECT_EQ(installFolder(), versionA);
    expectNothingOfTheRunLeft();
    EXPECT_EQ(outside(), before);
    if (status != kStopped || HasFailure()) break;
  }
  expectCleanChildren();
}

INSTANTIATE_TEST_SUITE_P(RunOnDisk, StoppedUndo,
                         testing::Values(StoppedRunCase{"WithEveryMoveMade", "removeFile", kJournal,
                                                        1},
                                         StoppedRunCase{"HalfwayThroughTheStagedMoves", "rename",
                                                        "_xfer\\~staged\\", 3}),
                         [](const auto& info) { return std::string(info.param.label); });

// A disk whose syncs fail from some point on, each point in turn: the run
// ends where it says it ended once the next start has run, and no new file
// moves into the game once a sync failed.
TEST_F(RunOnDisk, ARunWhoseSyncsFailEndsWhereItSays) {
  const Files versionA = withFolders(kVersionA, m_metamapA);
  const Files versionB = withFolders(kVersionB, m_metamapB);
  const fs::path savedA = m_logs.folder() / "a";
  save(savedA);
  for (int k = 1; k < 100; ++k) {
    SCOPED_TRACE("the syncs fail from the " + std::to_string(k) + "th on");
    restore(savedA);
    RecordingOperations failing;
    failing.failSyncsFrom(k);
    const int result = update(failing, false, false);
    expectOrderlyNextStart();
    EXPECT_EQ(installFolder(), result == 1 ? versionB : versionA) << "the run gave " << result;
    expectNothingOfTheRunLeft();
    const std::vector<Step> steps = failing.steps();
    const int failed = failing.firstFailure();
    for (size_t i = size_t(failed) + 1; failed >= 0 && i < steps.size(); ++i) {
      const std::string& from = steps[i].paths[0];
      EXPECT_FALSE(steps[i].kind == "rename" && inGame(steps[i].paths[1]) && !inGame(from) &&
                   !putAside(from))
          << "step " << i << " moved " << from << " in after a sync failed";
    }
    if (failed < 0) {
      EXPECT_EQ(result, 1);
      break;
    }
    if (HasFailure()) break;
  }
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
