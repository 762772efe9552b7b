// Whole runs on one local root in this process. One at a time: a second
// library instance finds the root taken and changes nothing. And the order
// in which a run's changes reach the disk, watched at the seam every one of
// them goes through: no file moves into the game before its bytes were
// synced, no journal takes its place before its bytes were, no journal goes
// before every folder whose names the moves changed was synced, and nothing
// put aside goes before the journal's removal was. A power cut between any
// two of these steps then leaves the old game or the new one. The runs are
// successful (loose files, a zip and a patch that changes, deletes and makes
// files, among the player's own files, links and names that differ only in
// case), undone after a failed move, undone at the next start after a kill,
// stopped in a child process before each of their steps in turn (and so are
// the undos, the run's own and those at the next start), on a file system
// that renames by link and unlink as well, and run on a disk whose syncs
// fail.

#include <gtest/gtest.h>

#include <ace/Init_ACE.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/confinedfolder.h"
#include "testsupport/files.h"
#include "testsupport/tempfolder.h"
#include "testsupport/ziptestsupport.h"
#include "tools/mmzfixture/metamapsigner.h"
#include "update/localfiles/nyrafileoperations.h"
#include "update/localfiles/nyralocalfiles.h"
#include "update/localfiles/nyramovejournal.h"
#include "update/md5context.h"
#include "update/model/nyrarun.h"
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
  std::string kind;  // rename, replace, link, dropSecondName, createFolder, createFile, writeFile,
                     // removeFile, removeEmptyFolder, removeFolder, syncData, syncNames, and
                     // linked: the link of a rename by link and unlink is made, its unlink not yet
  std::vector<std::string> paths;
};

// The exit status of a child process that a test ended before one of its
// steps, as a power cut would end it.
constexpr int kStopped = 99;

// Passes every change on and writes down the order they came in; the moves
// of a phase come from several threads at once. It can also end the process
// at once right before a chosen step, fail the syncs from a chosen one on,
// or fail one chosen step.
class RecordingOperations : public NyraFileOperations {
 public:
  // Paths are written down relative to this root.
  void setRoot(std::string root) { m_root = std::move(root); }
  // The process ends (_exit, nothing cleared up) right before the first
  // step that stop says yes to.
  void stopBefore(std::function<bool(const Step&)> stop) { m_stop = std::move(stop); }
  // The syncs from the n-th (counted from 1) on fail with error number 5,
  // as on a disk gone bad.
  void failSyncsFrom(int n) { m_failFrom = n; }
  // The first step that fail says yes to fails with error number 5, not made.
  void failStep(std::function<bool(const Step&)> fail) { m_fail = std::move(fail); }
  // Syncs are written down, and fail where asked to, but not made: where no
  // power cut comes, what reaches the disk is what the process sees.
  void recordSyncsOnly() { m_syncsRecordedOnly = true; }
  // Every link fails with error number 1, as on a file system without
  // second names for a file (FAT).
  void withoutSecondNames() { m_withoutSecondNames = true; }
  // Every step that fail says yes to fails so, as on a disk or a file
  // server that drops out for a moment; fail sees each step that can fail
  // once, in order.
  void failSteps(std::function<bool(const Step&)> fail) { m_failEach = std::move(fail); }
  // The step of the first sync that failed; -1 when none did.
  int firstFailure() const {
    std::lock_guard guard(m_lock);
    return m_firstFailure;
  }
  ~RecordingOperations() override {
    RecordingOperations* self = this;
    s_current.compare_exchange_strong(self, nullptr);
  }
  // The operations that see the links of renames made by link and unlink.
  void makeCurrent() { s_current = this; }
  static void linked(void*, std::string_view from, std::string_view to) {
    if (RecordingOperations* current = s_current.load())
      current->note("linked", {std::string(from), std::string(to)});
  }

  bool rename(NyraLocalFiles& files, const std::string& from, const std::string& to) override {
    return note("rename", {from, to}) && NyraFileOperations::rename(files, from, to);
  }
  bool replace(NyraLocalFiles& files, const std::string& from, const std::string& to) override {
    return note("replace", {from, to}) && NyraFileOperations::replace(files, from, to);
  }
  bool link(NyraLocalFiles& files, const std::string& from, const std::string& to) override {
    return note("link", {from, to}) && NyraFileOperations::link(files, from, to);
  }
  bool dropSecondName(NyraLocalFiles& files, const std::string& name,
                      const std::string& kept) override {
    return note("dropSecondName", {name, kept}) &&
           NyraFileOperations::dropSecondName(files, name, kept);
  }
  // Moves on several threads at once may each find a folder on their way
  // missing: only the one that makes it takes a step, so that every run of
  // the same moves takes the same steps.
  bool createFolder(NyraLocalFiles& files, const std::string& folder) override {
    std::lock_guard making(m_folderLock);
    if (files.presence(folder.c_str()) == NyraLocalFiles::Presence::There)
      return NyraFileOperations::createFolder(files, folder);
    return note("createFolder", {folder}) && NyraFileOperations::createFolder(files, folder);
  }
  bool createFile(NyraLocalFiles& files, const std::string& path) override {
    return note("createFile", {path}) && NyraFileOperations::createFile(files, path);
  }
  bool writeFile(NyraLocalFiles& files, const std::string& path, std::string_view bytes) override {
    return note("writeFile", {path}) && NyraFileOperations::writeFile(files, path, bytes);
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
  bool syncData(NyraLocalFiles& files, const std::vector<std::string>& paths) override {
    return note("syncData", paths) &&
           (m_syncsRecordedOnly || NyraFileOperations::syncData(files, paths));
  }
  bool syncNames(NyraLocalFiles& files, const std::vector<std::string>& paths) override {
    return note("syncNames", paths) &&
           (m_syncsRecordedOnly || NyraFileOperations::syncNames(files, paths));
  }

  std::vector<Step> steps() const {
    std::lock_guard guard(m_lock);
    return m_steps;
  }

 private:
  // False for a step that is to fail.
  bool note(const char* kind, const std::vector<std::string>& paths) {
    Step step{kind, {}};
    for (std::string path : paths) {
      path.erase(0, path.compare(0, m_root.size(), m_root) == 0 ? m_root.size() : 0);
      std::replace(path.begin(), path.end(), '/', '\\');
      step.paths.push_back(path);
    }
    std::lock_guard guard(m_lock);
    if (m_stop && m_stop(step)) _exit(kStopped);
    m_steps.push_back(std::move(step));
    const Step& noted = m_steps.back();
    const bool sync = noted.kind == "syncData" || noted.kind == "syncNames";
    if (noted.kind == "linked") return true;  // the first half of a rename, made already
    if (m_withoutSecondNames && noted.kind == "link") {
      errno = EPERM;
      setNyraErrorFromSystem();
      return false;
    }
    if (m_fail && m_fail(noted)) {
      m_fail = nullptr;
    } else if (m_failEach && m_failEach(noted)) {
    } else if (!sync || m_failFrom <= 0 || ++m_syncs < m_failFrom) {
      return true;
    } else if (m_firstFailure < 0) {
      m_firstFailure = int(m_steps.size()) - 1;
    }
    errno = EIO;
    setNyraErrorFromSystem();
    return false;
  }

  static inline std::atomic<RecordingOperations*> s_current{nullptr};
  std::string m_root;
  std::mutex m_folderLock;  // taken before m_lock
  mutable std::mutex m_lock;
  std::vector<Step> m_steps;
  std::function<bool(const Step&)> m_stop;
  std::function<bool(const Step&)> m_fail;
  std::function<bool(const Step&)> m_failEach;
  bool m_syncsRecordedOnly = false;
  bool m_withoutSecondNames = false;
  int m_failFrom = 0;
  int m_syncs = 0;
  int m_firstFailure = -1;
};

// While it lives, every rename that must not replace takes the link and
// unlink way, as on a file system without RENAME_NOREPLACE (NFS), and the
// current recording operations see the link made as a step of its own.
class LinkAndUnlink {
 public:
  explicit LinkAndUnlink(bool on) : m_on(on) {
    if (m_on) os::ConfinedFolder::renameWithoutNoReplaceForTests(&RecordingOperations::linked, {});
  }
  ~LinkAndUnlink() {
    if (m_on) os::ConfinedFolder::renameWithoutNoReplaceForTests(nullptr, nullptr);
  }
  LinkAndUnlink(const LinkAndUnlink&) = delete;
  LinkAndUnlink& operator=(const LinkAndUnlink&) = delete;

 private:
  bool m_on;
};

// While it lives, the library's looks (a name's presence, status,
// attributes, link text or spelling on the disk, a listing, an open for
// reading) are seen by fail, one by one and in order, as steps of the kinds
// "presence", "status", "attributes", "linkText", "spelledOnDisk", "list"
// and "openFile" with the path below the local root; those it says yes to
// fail with error number 5, as on a disk or a file server that drops out
// for a moment.
class FailingLooks {
 public:
  explicit FailingLooks(std::function<bool(const Step&)> fail) : m_fail(std::move(fail)) {
    os::ConfinedFolder::failLooksForTests(&FailingLooks::look, this);
  }
  ~FailingLooks() { os::ConfinedFolder::failLooksForTests(nullptr, nullptr); }
  FailingLooks(const FailingLooks&) = delete;
  FailingLooks& operator=(const FailingLooks&) = delete;

 private:
  static bool look(void* context, std::string_view kind, std::string_view path) {
    auto* self = static_cast<FailingLooks*>(context);
    std::string below(path);
    std::replace(below.begin(), below.end(), '/', '\\');
    std::lock_guard guard(self->m_lock);
    return self->m_fail(Step{std::string(kind), {below}});
  }

  std::mutex m_lock;
  std::function<bool(const Step&)> m_fail;
};

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

const std::string kJournal = "_xfer\\~moves.journal";
const std::string kJournalTemporary = kJournal + ".new";
const std::string kRetiredJournal = kJournal + ".retired";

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

// A step after which the journal no longer stands under its own name.
bool takesTheJournalAway(const Step& step) {
  return (step.kind == "rename" || step.kind == "replace" || step.kind == "removeFile") &&
         step.paths[0] == kJournal;
}

// Where a journal lies in the install folder: kJournal, kRetiredJournal, or
// "" when none does.
std::string journalIn(const fs::path& local) {
  if (fs::exists(local / "_xfer" / "~moves.journal")) return kJournal;
  if (fs::exists(local / "_xfer" / "~moves.journal.retired")) return kRetiredJournal;
  return {};
}

// The first step that breaks the order, described; empty when none does.
// foldersBefore holds the folders below the local root before the run ("" is
// the root). A start finds the journal an earlier run left where
// journalFound says (as journalIn does).
//
// A folder whose names a step changed (a file renamed into or out of it, a
// folder made or removed in it) must be synced before the journal leaves
// its own name, each one: a sync of another folder does not make its names
// last. Retired, the journal still names what the run set aside, and its
// retirement lasts only once its folder was synced: only then may what was
// set aside go.
std::string firstMisorder(const std::vector<Step>& steps,
                          const std::set<std::string>& foldersBefore,
                          const std::string& journalFound = {}) {
  std::set<std::string> synced;  // files whose bytes were synced
  std::set<std::string> folders = foldersBefore;
  std::set<std::string> unsynced;            // folders whose changed names were not synced since
  bool rootSynced = false;                   // some names of the root were synced
  bool journalKept = !journalFound.empty();  // under its own name or retired
  bool ownName = journalFound == kJournal;
  bool leftOwnName = journalFound == kRetiredJournal;
  bool journalEndSynced = false;  // the journal's folder was synced since it left its own name
  for (int i = 0; i < int(steps.size()); ++i) {
    const Step& step = steps[size_t(i)];
    const std::string at = "step " + std::to_string(i) + " (" + step.kind + " " +
                           (step.paths.empty() ? "" : step.paths[0]) + ")";
    if (step.kind == "syncData") synced.insert(step.paths.begin(), step.paths.end());
    if (step.kind == "syncNames")
      for (const std::string& path : step.paths) {
        unsynced.erase(parentOf(path));
        rootSynced = rootSynced || parentOf(path).empty();
        journalEndSynced = journalEndSynced || (!ownName && parentOf(path) == "_xfer");
      }
    if (takesTheJournalAway(step)) {
      if (!unsynced.empty())
        return at + ": the journal went before the names in \"" + *unsynced.begin() +
               "\" were synced";
      ownName = false;
      leftOwnName = true;
      journalKept = step.kind != "removeFile" && step.paths[1] == kRetiredJournal;
      journalEndSynced = false;
      continue;
    }
    if (step.kind == "removeFile" && step.paths[0] == kRetiredJournal) {
      journalKept = false;
      continue;
    }
    if (step.kind == "replace" && step.paths[1] == kJournal) {
      if (!journalKept && !folders.count("_xfer") && !rootSynced)
        return at + ": the journal was written before the transfer folder's name was synced";
      if (step.paths[0] != kRetiredJournal && !synced.count(step.paths[0]))
        return at + ": the journal took its place before its bytes were synced";
      journalKept = true;
      ownName = true;
    }
    if (step.kind == "createFolder" && folders.insert(step.paths[0]).second)
      unsynced.insert(parentOf(step.paths[0]));
    if (step.kind == "dropSecondName") unsynced.insert(parentOf(step.paths[0]));
    if (step.kind == "link") unsynced.insert(parentOf(step.paths[1]));
    if (step.kind == "rename") {
      const std::string& from = step.paths[0];
      const std::string& to = step.paths[1];
      if (!journalKept) return at + ": a move before the journal was written";
      // A file coming in from a transfer or staging copy; copies coming back
      // from aside were in the game, synced, before.
      if (inGame(to) && !inGame(from) && !putAside(from) && !synced.count(from))
        return at + ": moved into the game before its bytes were synced";
      unsynced.insert(parentOf(from));
      unsynced.insert(parentOf(to));
    }
    if (step.kind == "removeEmptyFolder") {
      folders.erase(step.paths[0]);
      unsynced.insert(parentOf(step.paths[0]));
    }
    if (step.kind == "removeFile" || step.kind == "removeFolder") {
      // A journal's temporary file is never one a journal names.
      const std::string& path = step.paths[0];
      if (path == kJournalTemporary) continue;
      if (putAside(path) && journalKept) return at + ": what was replaced went before the journal";
      if (putAside(path) && !journalEndSynced)
        return at + ": what was replaced went before the journal's removal was synced";
      if (!inGame(path) && journalKept)
        return at + ": a file the journal may name went before the journal";
    }
  }
  if (leftOwnName && !ownName && !journalEndSynced) return "the journal's removal was never synced";
  return {};
}

// The steps, one to a line, for a failure's message.
std::string described(const std::vector<Step>& steps) {
  std::string text;
  for (const Step& step : steps) {
    text += "\n  " + step.kind;
    for (const std::string& path : step.paths) text += " " + path;
  }
  return text;
}

int count(const std::vector<Step>& steps, const std::function<bool(const Step&)>& which) {
  return int(std::count_if(steps.begin(), steps.end(), which));
}

// The checker itself: each of these orders is one a power cut can break.
TEST(DiskOrder, TheCheckFindsEachMisorder) {
  const Step temporary{"createFile", {kJournalTemporary}};
  const Step temporaryData{"syncData", {kJournalTemporary}};
  const Step journal{"replace", {kJournalTemporary, kJournal}};
  const Step journalNames{"syncNames", {kJournal}};
  const Step data{"syncData", {"_xfer\\a.txt"}};
  const Step in{"rename", {"_xfer\\a.txt", "a.txt"}};
  const Step asideFolder{"createFolder", {"_xfer\\~replaced"}};
  const Step aside{"rename", {"a.txt", "_xfer\\~replaced\\a.txt"}};
  // The game's folder, the aside folder, and the transfer folder that holds
  // the copy and the new aside folder.
  const Step names{"syncNames", {"a.txt", "_xfer\\~replaced\\a.txt", "_xfer\\~replaced"}};
  const Step gameNames{"syncNames", {"a.txt"}};
  const Step dropJournal{"replace", {kJournal, kRetiredJournal}};
  const Step journalGone{"syncNames", {kJournal}};
  const Step dropRetired{"removeFile", {kRetiredJournal}};
  const Step putBack{"replace", {kRetiredJournal, kJournal}};
  const Step undo{"rename", {"_xfer\\~replaced\\a.txt", "a.txt"}};
  const Step dropAside{"removeFolder", {"_xfer\\~replaced"}};
  const Step dropStaging{"removeFolder", {"_xfer\\~staged"}};
  const Step dataDeep{"syncData", {"_xfer\\c.txt"}};
  const Step sub{"createFolder", {"sub"}};
  const Step deep{"createFolder", {"sub\\deep"}};
  const Step inDeep{"rename", {"_xfer\\c.txt", "sub\\deep\\c.txt"}};
  const Step deepNames{"syncNames", {"sub\\deep\\c.txt", "_xfer\\c.txt", "sub"}};
  const Step allDeepNames{"syncNames", {"sub\\deep\\c.txt", "_xfer\\c.txt", "sub\\deep", "sub"}};
  const Step transferMade{"syncNames", {"_xfer"}};
  const std::set<std::string> withTransfer = {"", "_xfer"};
  const std::vector<Step> written = {temporary, temporaryData, journal, journalNames};
  struct Case {
    std::vector<Step> steps;
    std::set<std::string> before;
    std::string fault;
  };
  const auto after = [&](std::vector<Step> steps) {
    steps.insert(steps.begin(), written.begin(), written.end());
    return steps;
  };
  const std::vector<Case> cases = {
      {after(
           {data, asideFolder, aside, in, names, dropJournal, journalGone, dropRetired, dropAside}),
       withTransfer, ""},
      // Retired, the journal still counts: an undo may go on, and only once
      // it is removed may what it names go.
      {after({data, aside, in, names, dropJournal, putBack, undo}), withTransfer, ""},
      {after({data, aside, in, names, dropJournal, undo, names, dropRetired, dropAside}),
       withTransfer, ""},
      {after({data, aside, in, names, dropJournal, journalGone, dropRetired, undo}), withTransfer,
       "a move before the journal"},
      {after({data, aside, in, names, dropJournal, journalGone, dropAside}), withTransfer,
       "what was replaced went before the journal"},
      {after({aside, in}), withTransfer, "before its bytes were synced"},
      {{data, aside, in}, withTransfer, "before the journal was written"},
      {{temporary, journal}, withTransfer, "the journal took its place before its bytes"},
      {after({data, aside, in, dropJournal}), withTransfer, "the journal went before the names"},
      {after({data, aside, in, gameNames, dropJournal}), withTransfer,
       "the journal went before the names in \"_xfer\""},
      {after({dataDeep, sub, deep, inDeep, deepNames, dropJournal}), withTransfer,
       "the journal went before the names in \"sub\""},
      {after({dataDeep, sub, deep, inDeep, allDeepNames, dropJournal, journalGone, dropRetired,
              dropStaging}),
       withTransfer, ""},
      {after({data, aside, in, names, dropAside, dropJournal}), withTransfer,
       "went before the journal"},
      {after({data, aside, in, names, dropJournal, dropRetired, dropAside}), withTransfer,
       "journal's removal was synced"},
      {after({data, aside, in, names, dropJournal}), withTransfer, "removal was never synced"},
      {after({data, dropStaging}), withTransfer, "may name went before the journal"},
      {{data, temporary, temporaryData, journal}, {""}, "before the transfer folder's name"},
      {{transferMade, data, temporary, temporaryData, journal}, {""}, ""},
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

// Version A in the install folder, B offered by a file source: loose files
// changed (one the metamap names in another case than the disk, one beside
// a file of the player's whose name differs from it only in case, one in
// whose place the player put a link) and one new in a new nested folder; a
// zip whose entries replace two files (one nested) and add one in a new
// folder; a patch that changes a file, deletes the one B drops, makes one
// the metamap does not list, and writes a loose file again that the run
// moved in already, so that its place is put aside twice. The player's own
// files are in both.
const Files kPlayers = {{"foo.txt", "the player's foo"}, {"maps/lvl/mine.txt", "the player's"}};
const std::string kPlayersLink = "units.tdf";
const std::string kPlayersLinkText = "../outside/units.tdf";
Files withPlayers(Files files) {
  files.insert(kPlayers.begin(), kPlayers.end());
  return files;
}
// As read through the player's link.
const Files kVersionA = withPlayers({{"a.txt", "alpha"},
                                     {"b.txt", "beta"},
                                     {"game.dat", "game 1.0"},
                                     {"old.dat", "gone in 1.1"},
                                     {"x.txt", "ex 1.0"},
                                     {"maps/lvl/y.txt", "why 1.0"},
                                     {"Foo.txt", "foo 1.0"},
                                     {"Mixed/Case.TXT", "case 1.0"},
                                     {kPlayersLink, "units 1.0"}});
const Files kVersionB = withPlayers({{"a.txt", "alpha, 1.1"},
                                     {"b.txt", "beta, 1.1"},
                                     {"sub/deep/c.txt", "gamma"},
                                     {"game.dat", "game 1.1"},
                                     {"made.dat", "m"},
                                     {"x.txt", "ex 1.1"},
                                     {"maps/lvl/y.txt", "why 1.1"},
                                     {"z/new.txt", "new"},
                                     {"Foo.txt", "foo 1.1"},
                                     {"Mixed/Case.TXT", "case 1.1"},
                                     {kPlayersLink, "units 1.1"}});
const Files kZipped = {{"x.txt", "ex 1.1"}, {"maps/lvl/y.txt", "why 1.1"}, {"z/new.txt", "new"}};
const Files kLoose = {{"a.txt", "alpha, 1.1"},        {"b.txt", "beta, 1.1"},
                      {"sub/deep/c.txt", "gamma"},    {"Foo.txt", "foo 1.1"},
                      {"Mixed/Case.TXT", "case 1.1"}, {kPlayersLink, "units 1.1"}};

// A name as the metamaps give it.
std::string metamapName(const std::string& name) {
  if (name == "Mixed/Case.TXT") return "mixed\\case.txt";
  std::string windows = name;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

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

// Every file below the folder with its bytes, every folder (as "name/")
// and every link (as "->" and its text), but what lies in skip.
Files treeOf(const fs::path& folder, const std::string& skip = {}) {
  Files files;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
    const std::string name = it->path().lexically_relative(folder).string();
    if (name == skip) {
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

// Replaces to with a copy of from: links copied as links, and a file or a
// link with two names there (a rename by link and unlink stopped between
// the two; the run moves several files at once, so a stop may find more
// than one such) one with two names here.
void copyTree(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  std::map<std::pair<dev_t, ino_t>, fs::path> copied;
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    const fs::path copy = to / entry.path().lexically_relative(from);
    struct stat st;
    ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
    if (S_ISDIR(st.st_mode)) {
      fs::create_directory(copy);
    } else if (const auto first = copied.find({st.st_dev, st.st_ino}); first != copied.end()) {
      // The second name of a link is the link's own, never its target's.
      ASSERT_EQ(::linkat(AT_FDCWD, first->second.c_str(), AT_FDCWD, copy.c_str(), 0), 0);
    } else {
      if (S_ISLNK(st.st_mode))
        fs::copy_symlink(entry.path(), copy);
      else
        fs::copy_file(entry.path(), copy);
      copied[{st.st_dev, st.st_ino}] = copy;
    }
  }
}

// A fork copies only the calling thread: one forked while others run may
// find their locks held for ever, and the thread sanitizer refuses it.
size_t threadCount() {
  return size_t(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// The threads of this process once those that ended are gone: a thread
// joined a moment ago may still be listed while the kernel takes it apart.
size_t settledThreadCount(size_t idle) {
  for (int wait = 0; wait < 1000 && threadCount() > idle; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return threadCount();
}

// The threads of this process while none of its own runs. A thread made and
// ended first has the thread sanitizer start the helper thread it keeps from
// the first thread on, so that one is counted too; the thread itself is not,
// once the kernel let it go.
size_t idleThreadCount() {
  const size_t before = threadCount();
  std::thread([] {}).join();
  return settledThreadCount(before);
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
    // Both settings are read once per process: they name folders that
    // outlast every test, so that tests run one after another in a process.
    setenv("QXNYRA_KEY_DIR", kData.c_str(), 1);
    setenv("QXNYRA_PATCH_DIR", upgradedouble::folder("full").c_str(), 1);
    for (const auto& [name, data] : kVersionA)
      if (name != kPlayersLink) writeText(m_local / name, data);
    writeText(m_scratch.folder() / "outside" / kPlayersLink, kVersionA.at(kPlayersLink));
    fs::create_symlink(kPlayersLinkText, m_local / kPlayersLink);
    std::string installed;
    for (const auto& [name, data] : kVersionA)
      if (!kPlayers.count(name)) installed += resourceLine(metamapName(name), data);
    m_metamapA = signedMetamap(installed, "1.0");
    writeText(m_local / "nyrademo.mmz", m_metamapA);

    std::string loose;
    for (const auto& [name, data] : kLoose) {
      std::string offered = metamapName(name);
      loose += resourceLine(offered, data);
      std::replace(offered.begin(), offered.end(), '\\', '/');
      writeText(m_source / offered, data);
    }
    ziptest::ZipBuilder zip;
    std::string zipped;
    for (const auto& [name, data] : kZipped) {
      zip.add(name, data);
      zipped += resourceLine(windowsName(name), data, ", bundle data");
    }
    zip.writeTo(m_source / "data.zip");
    const std::string zipBytes = readText(m_source / "data.zip");
    const std::string patch = upgradedouble::patch(
        {{"game.dat", "game 1.1"}, {"made.dat", "m"}, {"b.txt", "beta, 1.1"}}, {"old.dat"});
    writeText(m_source / "to11.pat", patch);
    m_metamapB = signedMetamap(
        loose + "bundle data { mime zip, name data.zip, size " + std::to_string(zipBytes.size()) +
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
  // The install folder as installFolder shows it at A, with the extra
  // files (and their folders), and at B.
  Files installedA(const Files& extra = {}) const {
    Files files = kVersionA;
    files.insert(extra.begin(), extra.end());
    files = withFolders(files, m_metamapA);
    files[kPlayersLink] = "->" + kPlayersLinkText;
    return files;
  }
  Files installedB() const { return withFolders(kVersionB, m_metamapB); }
  // The game's files with their bytes, read through links.
  Files game() const {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(m_local)) {
      const std::string name = entry.path().lexically_relative(m_local).string();
      if (entry.is_regular_file() && name != "nyrademo.mmz" && !startsWith(name, "_xfer"))
        files[name] = readText(entry.path());
    }
    return files;
  }
  // The install folder as the player sees it: every file with its bytes and
  // every folder, the run's own transfer folder aside.
  Files installFolder() const { return treeOf(m_local, "_xfer"); }
  // The folders below the install folder, as the run names them ("" is
  // the install folder itself).
  std::set<std::string> folders() const {
    std::set<std::string> names = {""};
    for (const auto& entry : fs::recursive_directory_iterator(m_local))
      if (entry.is_directory()) names.insert(windowsName(entry.path().lexically_relative(m_local)));
    return names;
  }
  // What the run keeps of its own while it works, none of which outlasts a
  // start that found the run's end.
  void expectNothingOfTheRunLeft() const {
    for (const char* own :
         {"~moves.journal", "~moves.journal.new", "~moves.journal.retired", "~replaced", "~staged"})
      EXPECT_FALSE(fs::exists(m_local / "_xfer" / own)) << own;
  }
  // Everything of the scratch folder but the install folder.
  Files outside() const {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(m_scratch.folder())) {
      const std::string name = entry.path().lexically_relative(m_scratch.folder()).string();
      if (entry.is_regular_file() && !startsWith(name, "local/"))
        files[name] = readText(entry.path());
    }
    return files;
  }
  // The install folder as it is now, to come back to with restore.
  void save(const fs::path& copy) const { copyTree(m_local, copy); }
  void restore(const fs::path& copy) const { copyTree(copy, m_local); }

  // A fresh library instance, as the host makes one at each start, runs an
  // update through operations: its result. Offline, no source can be
  // reached, and the run does nothing but undo or finish what an earlier
  // one left. In a child process, the run ends with the process (_exit,
  // nothing cleared up) or is stopped (kStopped); in this one, the
  // library's threads end before it returns.
  // prepare, when given, sees the instance before it runs. With
  // m_syncsRecordedOnly, the syncs are written down only.
  int update(RecordingOperations& operations, bool offline, bool inChildProcess,
             const std::function<void(NyraManager&)>& prepare = nullptr) {
    if (m_syncsRecordedOnly) operations.recordSyncsOnly();
    const auto run = [&] {
      NyraManager manager;
      configure(manager);
      operations.setRoot(m_local.string() + "/");
      operations.makeCurrent();
      manager.run().useFileOperations(&operations);
      if (prepare) prepare(manager);
      return manager.updatePackage(false, true);
    };
    const fs::path away = m_source.string() + ".offline";
    if (offline) fs::rename(m_source, away);
    const int result = inChildProcess ? inChild(run, m_logs.folder() / "children.log") : run();
    if (offline) fs::rename(away, m_source);
    return result;
  }
  // A start of a library instance of its own that reports to heard.
  int startHeard(RecordingMonitor& heard, bool checkOnly) {
    NyraManager manager;
    configure(manager);
    manager.setMonitor(&heard);
    const int result = manager.updatePackage(checkOnly, true);
    const int error = nyraErrorNumber();
    manager.setMonitor(nullptr);
    setNyraErrorNumber(error);
    return result;
  }
  // The next start, offline, in this process: it undoes or finishes what
  // the run before left in the order a power cut cannot break.
  void expectOrderlyNextStart() {
    RecordingOperations recording;
    const std::set<std::string> before = folders();
    const std::string journalFound = journalIn(m_local);
    update(recording, true, false);
    EXPECT_EQ(firstMisorder(recording.steps(), before, journalFound), "");
  }
  // The names where now differs from version, each after a space.
  static std::string differences(const Files& now, const Files& version) {
    std::string names;
    for (const auto& [name, data] : now)
      if (!version.count(name) || version.at(name) != data) names += " " + name;
    for (const auto& [name, data] : version)
      if (!now.count(name)) names += " " + name + "(missing)";
    return names;
  }
  // The install folder is A or B; else the names where it differs from each.
  void expectAOrB(const Files& versionA, const Files& versionB) const {
    const Files now = installFolder();
    if (now == versionA || now == versionB) return;
    ADD_FAILURE() << "neither A nor B; differs from B in" << differences(now, versionB)
                  << "; from A in" << differences(now, versionA);
  }
  // Where a start left the install folder once the disk works again: at A or
  // B with nothing of the run's own left, and a plain run then brings B.
  void expectAOrBThenAPlainRunToB(const Files& versionA, const Files& versionB) {
    expectAOrB(versionA, versionB);
    expectNothingOfTheRunLeft();
    expectAPlainRunToB(versionB);
  }
  // A plain run, as the host makes one once all is well again, naming the
  // version installed: it brings B and leaves nothing of its own, nor of the
  // runs before.
  void expectAPlainRunToB(const Files& versionB) {
    const char* installed = installFolder() == versionB ? "1.1" : "1.0";
    RecordingOperations plain;
    EXPECT_EQ(update(plain, false, false,
                     [&](NyraManager& manager) { manager.setPackageVersion(installed); }),
              1)
        << "the plain run from " << installed;
    EXPECT_EQ(installFolder(), versionB) << "after the steps" << described(plain.steps());
    EXPECT_FALSE(fs::exists(m_local / "_xfer")) << "the transfer folder is left";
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
  // The syncs of update's runs are written down only (recordSyncsOnly).
  bool m_syncsRecordedOnly = false;
};

bool renamesFrom(const Step& step, const std::string& folder) {
  return step.kind == "rename" && startsWith(step.paths[0], folder);
}

bool renames(const Step& step, const std::string& from, const std::string& to) {
  return step.kind == "rename" && step.paths[0] == from && step.paths[1] == to;
}

TEST_F(RunOnDisk, ASuccessfulRunSyncsBeforeEachStepThatDependsOnIt) {
  const std::set<std::string> before = folders();
  ASSERT_EQ(m_manager.updatePackage(false, true), 1);
  EXPECT_EQ(installFolder(), installedB());
  const std::vector<Step> steps = m_recorder.steps();
  EXPECT_EQ(firstMisorder(steps, before), "");
  // Loose files from the transfer folder, the patch's and the zip's files
  // from staging, the dropped file aside, and the journal gone before what
  // it put aside and what the run staged.
  EXPECT_EQ(count(steps, [](const Step& s) { return renamesFrom(s, "_xfer\\a.txt"); }), 1);
  EXPECT_EQ(count(steps, [](const Step& s) { return renamesFrom(s, "_xfer\\~staged\\"); }), 6);
  EXPECT_EQ(count(steps,
                  [](const Step& s) {
                    return s.kind == "rename" && s.paths[0] == "old.dat" && putAside(s.paths[1]);
                  }),
            1);
  EXPECT_EQ(count(steps, [](const Step& s) { return s.kind == "removeFolder"; }), 2);
  // Each place is acted on under its name on the disk; one moved into twice
  // is put aside in two places.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"Mixed\\Case.TXT", "_xfer\\~replaced\\Mixed\\Case.TXT"},
           {"_xfer\\mixed\\case.txt", "Mixed\\Case.TXT"},
           {"Foo.txt", "_xfer\\~replaced\\Foo.txt"},
           {"_xfer\\Foo.txt", "Foo.txt"},
           {"b.txt", "_xfer\\~replaced\\b.txt"},
           {"b.txt", "_xfer\\~replaced\\b.txt~2"}})
    EXPECT_EQ(count(steps, [&](const Step& s) { return renames(s, from, to); }), 1)
        << from << " to " << to;
}

TEST_F(RunOnDisk, AFailedMoveIsUndoneInTheSameOrder) {
  // A folder of the player's where the new file goes: the move phase fails.
  writeText(m_local / "sub" / "deep" / "c.txt" / "saved.dat", "the player's");
  const std::set<std::string> before = folders();
  EXPECT_EQ(m_manager.updatePackage(false, true), 0);
  EXPECT_EQ(installFolder(), installedA({{"sub/deep/c.txt/saved.dat", "the player's"}}));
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
  EXPECT_EQ(firstMisorder(steps, before, kJournal), "");
  ASSERT_GE(steps.size(), 5u);
  EXPECT_EQ(steps[0].kind, "rename");
  EXPECT_EQ(steps[0].paths, (std::vector<std::string>{"a.txt", "_xfer\\a.txt"}));
  EXPECT_EQ(steps[1].paths, (std::vector<std::string>{"_xfer\\~replaced\\a.txt", "a.txt"}));
}

// A run stopped right before each of its steps in turn (its renames and
// their links, the writes of its journal, the folders it makes, its
// removals and syncs), in a child process that ends at once: the next
// start, offline, finds exactly A, or exactly B once the run's journal was
// gone, and never A again after that. A run that fails or is canceled is
// stopped at each step of its own undo, from the moment it fails on; it
// ends at A. Each also where renames go by link and unlink.
enum class Ending { kSuccess, kFailedMove, kFailedPostverify, kCanceled };

struct StoppedRunCase {
  const char* label;
  Ending ending;
  bool linkAndUnlink;
};

void PrintTo(const StoppedRunCase& c, std::ostream* out) {
  *out << c.label;
}

class StoppedRun : public RunOnDisk, public testing::WithParamInterface<StoppedRunCase> {
 protected:
  // Makes the run end as the case says; armed is set once the run failed or
  // was canceled.
  std::function<void(NyraManager&)> ending(std::atomic<bool>& armed) {
    const Ending how = GetParam().ending;
    if (how == Ending::kFailedMove)
      writeText(m_local / "sub" / "deep" / "c.txt" / "saved.dat", "the player's");
    return [this, how, &armed](NyraManager& manager) {
      manager.run().onPhaseWaited([this, how, &armed, &manager](int phase) {
        if (phase == NyraRun::kPhaseMove && how == Ending::kFailedMove) armed = true;
        // A file moved in changes before the run reads it back.
        if (phase == NyraRun::kPhaseMove && how == Ending::kFailedPostverify)
          writeText(m_local / "a.txt", "changed meanwhile");
        if (phase == NyraRun::kPhasePostverify && how == Ending::kFailedPostverify) armed = true;
        if (phase == NyraRun::kPhasePostverify && how == Ending::kCanceled) {
          manager.cancel();
          armed = true;
        }
      });
    };
  }
};

TEST_P(StoppedRun, EndsAtAOrBAtTheNextStart) {
  const StoppedRunCase& c = GetParam();
  const LinkAndUnlink seam(c.linkAndUnlink);
  std::atomic<bool> armed{c.ending == Ending::kSuccess};
  const std::function<void(NyraManager&)> prepare = ending(armed);
  const Files versionA = installedA(c.ending == Ending::kFailedMove
                                        ? Files{{"sub/deep/c.txt/saved.dat", "the player's"}}
                                        : Files{});
  const Files versionB = installedB();
  ASSERT_EQ(installFolder(), versionA);
  const size_t idle = idleThreadCount();
  const Files before = outside();
  const fs::path savedA = m_logs.folder() / "a";
  save(savedA);
  bool reachedB = false;
  for (int k = 1; k < 2000; ++k) {
    SCOPED_TRACE("stopped before step " + std::to_string(k));
    restore(savedA);
    RecordingOperations stopping;
    int steps = 0;
    stopping.stopBefore([&](const Step&) { return armed && ++steps == k; });
    ASSERT_EQ(settledThreadCount(idle), idle)
        << "the library's threads of the start before are gone";
    const int status = update(stopping, false, true, prepare);
    expectOrderlyNextStart();
    const Files now = installFolder();
    if (c.ending == Ending::kSuccess && now == versionB) {
      reachedB = true;
    } else {
      EXPECT_EQ(now, versionA) << "neither A nor B";
      EXPECT_FALSE(reachedB) << "A again after B";
    }
    expectNothingOfTheRunLeft();
    EXPECT_EQ(outside(), before);
    if (status != kStopped) {
      const int result = c.ending == Ending::kSuccess            ? 1
                         : c.ending == Ending::kFailedPostverify ? 14
                                                                 : 0;
      EXPECT_EQ(status, result) << "the run that was not stopped";
      EXPECT_EQ(now, c.ending == Ending::kSuccess ? versionB : versionA);
      break;
    }
    if (HasFailure()) break;  // the first stop that fails tells the story
  }
  if (c.ending == Ending::kSuccess) {
    EXPECT_TRUE(reachedB);
  }
  expectCleanChildren();
}

INSTANTIATE_TEST_SUITE_P(
    RunOnDisk, StoppedRun,
    testing::Values(
        StoppedRunCase{"Successful", Ending::kSuccess, false},
        StoppedRunCase{"SuccessfulByLinkAndUnlink", Ending::kSuccess, true},
        StoppedRunCase{"UndoneAfterAFailedMove", Ending::kFailedMove, false},
        StoppedRunCase{"UndoneAfterAFailedMoveByLinkAndUnlink", Ending::kFailedMove, true},
        StoppedRunCase{"UndoneAfterAFailedPostverify", Ending::kFailedPostverify, false},
        StoppedRunCase{"UndoneAfterAFailedPostverifyByLinkAndUnlink", Ending::kFailedPostverify,
                       true},
        StoppedRunCase{"UndoneAfterACancel", Ending::kCanceled, false},
        StoppedRunCase{"UndoneAfterACancelByLinkAndUnlink", Ending::kCanceled, true}),
    [](const auto& info) { return std::string(info.param.label); });

// An undo at the start stopped right before each of its own steps in turn:
// the start after it finishes the undo, whatever the stopped run had done,
// a rename stopped between its link and its unlink among them.
struct StoppedUndoCase {
  const char* label;
  std::function<bool(const Step&)> which;  // the run stops before the n-th step this picks
  int n;
  bool linkAndUnlink;
};

// Steps of this kind whose first path starts with path.
std::function<bool(const Step&)> stepsOf(const std::string& kind, const std::string& path) {
  return [=](const Step& step) { return step.kind == kind && startsWith(step.paths[0], path); };
}

void PrintTo(const StoppedUndoCase& c, std::ostream* out) {
  *out << c.label;
}

class StoppedUndo : public RunOnDisk, public testing::WithParamInterface<StoppedUndoCase> {};

TEST_P(StoppedUndo, IsFinishedByTheNextStart) {
  const StoppedUndoCase& c = GetParam();
  const LinkAndUnlink seam(c.linkAndUnlink);
  const Files versionA = installedA();
  const size_t idle = idleThreadCount();
  const Files before = outside();
  RecordingOperations stoppingRun;
  int seen = 0;
  stoppingRun.stopBefore([&](const Step& step) { return c.which(step) && ++seen == c.n; });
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
    ASSERT_EQ(settledThreadCount(idle), idle);
    const int status = update(stoppingUndo, true, true);
    expectOrderlyNextStart();
    EXPECT_EQ(installFolder(), versionA);
    expectNothingOfTheRunLeft();
    EXPECT_EQ(outside(), before);
    if (status != kStopped || HasFailure()) break;
  }
  expectCleanChildren();
}

INSTANTIATE_TEST_SUITE_P(
    RunOnDisk, StoppedUndo,
    testing::Values(StoppedUndoCase{"WithEveryMoveMade", takesTheJournalAway, 1, false},
                    StoppedUndoCase{"WithEveryMoveMadeByLinkAndUnlink", takesTheJournalAway, 1,
                                    true},
                    StoppedUndoCase{"HalfwayThroughTheStagedMoves",
                                    stepsOf("rename", "_xfer\\~staged\\"), 3, false},
                    StoppedUndoCase{"BetweenTheHalvesOfAStagedMove",
                                    stepsOf("linked", "_xfer\\~staged\\"), 3, true},
                    StoppedUndoCase{"BetweenTheHalvesOfSettingAFileAside",
                                    stepsOf("linked", "Foo.txt"), 1, true}),
    [](const auto& info) { return std::string(info.param.label); });

// A disk or a file server that drops out for a moment: the run's file
// operations fail (EIO) where the table above stops the process, from each
// step in turn, once, twice in a row or for the rest of the run; and, with
// the sync after the journal is retired and the journal's putting back
// failing, once more at each step after them, so that the run's own undo is
// cut halfway while its journal is not under its own name. Or its looks fail
// instead, from each one in turn. A run that says it succeeded leaves B,
// and one that leaves no journal leaves A or B; the next start, offline,
// leaves A or B in an order a power cut cannot break; a plain run then
// brings B. Each also where renames go by link and unlink.
enum class Failing { kOnce, kTwice, kForTheRest, kAfterTheRetirement };

// Whether the n-th step that can fail (counted from 1) fails, from the k-th
// on as failing says; retiredAt is the step that retired the journal (0
// before it).
bool failsAt(Failing failing, int n, int k, int retiredAt) {
  switch (failing) {
    case Failing::kOnce: return n == k;
    case Failing::kTwice: return n == k || n == k + 1;
    case Failing::kForTheRest: return n >= k;
    case Failing::kAfterTheRetirement:
      return retiredAt > 0 && (n == retiredAt + 1 || n == retiredAt + 2 || n == retiredAt + 2 + k);
  }
  return false;
}

// Counts the steps that can fail, fails those failsAt picks, and tells
// whether the k-th of them (the last one picked) came. Steps after
// stopFailing neither count nor fail.
class FailingSteps {
 public:
  FailingSteps(Failing failing, int k) : m_failing(failing), m_k(k) {}
  void stopFailing() { m_stopped = true; }
  bool operator()(const Step& step) {
    if (m_stopped) return false;
    ++m_steps;
    if (!m_retiredAt && takesTheJournalAway(step)) m_retiredAt = m_steps;
    const bool fails = failsAt(m_failing, m_steps, m_k, m_retiredAt);
    m_reached =
        m_reached ||
        (fails && (m_failing != Failing::kAfterTheRetirement || m_steps == m_retiredAt + 2 + m_k));
    return fails;
  }
  bool reached() const { return m_reached; }

 private:
  Failing m_failing;
  int m_k;
  int m_steps = 0;
  int m_retiredAt = 0;
  bool m_reached = false;
  std::atomic<bool> m_stopped{false};
};

// Fails what steps picks: the operations' own steps or, with looks, the
// library's looks while the guard returned lives.
std::optional<FailingLooks> failAsPicked(RecordingOperations& operations,
                                         const std::shared_ptr<FailingSteps>& steps, bool looks) {
  std::function<bool(const Step&)> fail = [steps](const Step& step) { return (*steps)(step); };
  if (looks) return std::optional<FailingLooks>(std::in_place, std::move(fail));
  operations.failSteps(std::move(fail));
  return std::nullopt;
}

struct FailingRunCase {
  const char* label;
  Failing failing;
  bool linkAndUnlink;
  bool looks = false;  // the looks fail, not the operations
};

void PrintTo(const FailingRunCase& c, std::ostream* out) {
  *out << c.label;
}

class FailingRun : public RunOnDisk, public testing::WithParamInterface<FailingRunCase> {};

TEST_P(FailingRun, EndsAtAOrBAndAPlainRunThenAtB) {
  const FailingRunCase& c = GetParam();
  const LinkAndUnlink seam(c.linkAndUnlink);
  m_syncsRecordedOnly = true;
  const Files versionA = installedA();
  const Files versionB = installedB();
  const fs::path savedA = m_logs.folder() / "a";
  save(savedA);
  for (int k = 1; k < 2000; ++k) {
    SCOPED_TRACE("failing from step " + std::to_string(k));
    restore(savedA);
    RecordingOperations failing;
    auto steps = std::make_shared<FailingSteps>(c.failing, k);
    std::optional<FailingLooks> looks = failAsPicked(failing, steps, c.looks);
    const int result = update(failing, false, false);
    looks.reset();
    if (!steps->reached()) {
      EXPECT_EQ(result, c.failing == Failing::kAfterTheRetirement ? 0 : 1) << "nothing failed";
      break;
    }
    const Files afterRun = installFolder();
    // Without a journal, no start changes the game again.
    if (journalIn(m_local).empty()) expectAOrB(versionA, versionB);
    expectOrderlyNextStart();
    if (result == 1) {
      EXPECT_EQ(afterRun, versionB) << "the run said it succeeded";
      EXPECT_EQ(installFolder(), versionB);
    }
    expectAOrBThenAPlainRunToB(versionA, versionB);
    if (HasFailure()) break;  // the first row that fails tells the story
  }
}

INSTANTIATE_TEST_SUITE_P(
    RunOnDisk, FailingRun,
    testing::Values(
        FailingRunCase{"Once", Failing::kOnce, false},
        FailingRunCase{"OnceByLinkAndUnlink", Failing::kOnce, true},
        FailingRunCase{"TwiceInARow", Failing::kTwice, false},
        FailingRunCase{"TwiceInARowByLinkAndUnlink", Failing::kTwice, true},
        FailingRunCase{"ForTheRest", Failing::kForTheRest, false},
        FailingRunCase{"ForTheRestByLinkAndUnlink", Failing::kForTheRest, true},
        FailingRunCase{"AfterTheRetirement", Failing::kAfterTheRetirement, false},
        FailingRunCase{"AfterTheRetirementByLinkAndUnlink", Failing::kAfterTheRetirement, true},
        FailingRunCase{"LooksOnce", Failing::kOnce, false, true},
        FailingRunCase{"LooksOnceByLinkAndUnlink", Failing::kOnce, true, true},
        FailingRunCase{"LooksTwiceInARow", Failing::kTwice, false, true},
        FailingRunCase{"LooksTwiceInARowByLinkAndUnlink", Failing::kTwice, true, true},
        FailingRunCase{"LooksForTheRest", Failing::kForTheRest, false, true},
        FailingRunCase{"LooksForTheRestByLinkAndUnlink", Failing::kForTheRest, true, true}),
    [](const auto& info) { return std::string(info.param.label); });

// The start's half: a run left at a few moments (stopped halfway through
// its staged moves and through setting files aside, right before its
// journal is retired and right after; ended at B with its retired journal
// left, as its removal failed; its own undo cut halfway with its journal
// retired), then a start whose own operations fail from each step in turn,
// once, twice in a row or for the rest of it, and that goes on into its run
// where it gets through. Or its looks fail instead, and it starts offline:
// what its recovery leaves is what the game is. A start that leaves no
// journal leaves A or B; the next start, offline, leaves A or B, and a
// plain run then brings B.
using RunBefore = std::function<void(RecordingOperations&)>;

// The run stops before the n-th step which picks.
RunBefore stoppedBefore(std::function<bool(const Step&)> which, int n) {
  return [which, n](RecordingOperations& run) {
    run.stopBefore(
        [which, n, seen = 0](const Step& step) mutable { return which(step) && ++seen == n; });
  };
}

// The first step which picks fails once.
RunBefore failingOnce(std::function<bool(const Step&)> which) {
  return [which](RecordingOperations& run) { run.failStep(which); };
}

// The sync after the retirement and the journal's putting back fail, and so
// does the k-th step of the undo after them.
RunBefore undoCutAt(int k) {
  return [k](RecordingOperations& run) {
    failAsPicked(run, std::make_shared<FailingSteps>(Failing::kAfterTheRetirement, k), false);
  };
}

struct FailingStartCase {
  std::string label;
  RunBefore runBefore;
  bool linkAndUnlink;
  bool looks = false;  // the looks fail, not the operations
};

void PrintTo(const FailingStartCase& c, std::ostream* out) {
  *out << c.label;
}

class FailingStart : public RunOnDisk, public testing::WithParamInterface<FailingStartCase> {};

TEST_P(FailingStart, IsFinishedByTheNextStart) {
  const FailingStartCase& c = GetParam();
  const LinkAndUnlink seam(c.linkAndUnlink);
  m_syncsRecordedOnly = true;
  const Files versionA = installedA();
  const Files versionB = installedB();
  RecordingOperations runBefore;
  c.runBefore(runBefore);
  update(runBefore, false, true);
  ASSERT_NE(journalIn(m_local), "") << "the run before left no journal";
  const fs::path stopped = m_logs.folder() / "stopped";
  save(stopped);
  for (const Failing failing : {Failing::kOnce, Failing::kTwice, Failing::kForTheRest})
    for (int k = 1; k < 1000; ++k) {
      SCOPED_TRACE("the start failing from step " + std::to_string(k) + " (" +
                   (failing == Failing::kOnce    ? "once"
                    : failing == Failing::kTwice ? "twice"
                                                 : "for the rest") +
                   ")");
      restore(stopped);
      // The host names the version the start will leave: a journal under
      // its own name is undone.
      const char* installed =
          journalIn(m_local) != kJournal && installFolder() == versionB ? "1.1" : "1.0";
      RecordingOperations failingStart;
      auto steps = std::make_shared<FailingSteps>(failing, k);
      std::optional<FailingLooks> looks = failAsPicked(failingStart, steps, c.looks);
      update(failingStart, c.looks, false, [&](NyraManager& manager) {
        manager.setPackageVersion(installed);
        // The run's first phase comes once the start is over.
        manager.run().onPhaseWaited([steps](int) { steps->stopFailing(); });
      });
      looks.reset();
      if (!steps->reached()) break;
      if (journalIn(m_local).empty()) expectAOrB(versionA, versionB);
      expectOrderlyNextStart();
      expectAOrBThenAPlainRunToB(versionA, versionB);
      if (HasFailure()) return;
    }
}

bool setsAside(const Step& step) {
  return step.kind == "rename" && inGame(step.paths[0]) && putAside(step.paths[1]);
}

// The step right after the journal was retired.
std::function<bool(const Step&)> afterTheRetirement() {
  return [retired = false](const Step& step) mutable {
    const bool after = retired;
    retired = retired || takesTheJournalAway(step);
    return after;
  };
}

bool removesTheRetiredJournal(const Step& step) {
  return step.kind == "removeFile" && step.paths[0] == kRetiredJournal;
}

// Each moment, by link and unlink too, with the operations failing and
// with the looks.
std::vector<FailingStartCase> failingStartCases() {
  const std::vector<std::pair<std::string, RunBefore>> moments = {
      {"HalfwayThroughTheStagedMoves", stoppedBefore(stepsOf("rename", "_xfer\\~staged\\"), 3)},
      {"HalfwayThroughSettingFilesAside", stoppedBefore(setsAside, 3)},
      {"AtTheRetirement", stoppedBefore(takesTheJournalAway, 1)},
      {"RightAfterTheRetirement", stoppedBefore(afterTheRetirement(), 1)},
      {"WithTheRetiredJournalLeft", failingOnce(removesTheRetiredJournal)},
      {"WithTheUndoCutHalfway", undoCutAt(3)}};
  std::vector<FailingStartCase> cases;
  for (const bool looks : {false, true})
    for (const auto& [moment, runBefore] : moments)
      for (const bool linkAndUnlink : {false, true})
        cases.push_back({(looks ? "Looks" : "") + moment + (linkAndUnlink ? "ByLinkAndUnlink" : ""),
                         runBefore, linkAndUnlink, looks});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(RunOnDisk, FailingStart, testing::ValuesIn(failingStartCases()),
                         [](const auto& info) { return info.param.label; });

// A disk whose syncs fail from some point on, each point in turn: the run
// ends where it says it ended once the next start has run, and no new file
// moves into the game once a sync failed.
TEST_F(RunOnDisk, ARunWhoseSyncsFailEndsWhereItSays) {
  const Files versionA = installedA();
  const Files versionB = installedB();
  const fs::path savedA = m_logs.folder() / "a";
  save(savedA);
  for (int k = 1; k < 200; ++k) {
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

// A run is at B only once its journal is gone for good. When the journal's
// removal fails, or does not reach the disk, the run says it failed, and
// why, and undoes its moves; the next start finds A as well.
TEST_F(RunOnDisk, ARunWhoseJournalDoesNotGoForGoodFailsAndEndsAtA) {
  const fs::path savedA = m_logs.folder() / "a";
  save(savedA);
  const std::map<std::string, std::function<std::function<bool(const Step&)>()>> failures = {
      {"the journal's removal", [] { return takesTheJournalAway; }},
      {"the sync of the journal's removal",
       [] {
         return [gone = false](const Step& step) mutable {
           gone = gone || takesTheJournalAway(step);
           return gone && step.kind == "syncNames";
         };
       }},
  };
  for (const auto& [what, failure] : failures) {
    SCOPED_TRACE(what + " fails");
    restore(savedA);
    RecordingOperations failing;
    failing.failStep(failure());
    EXPECT_EQ(update(failing, false, false), 0);
    EXPECT_EQ(nyraErrorNumber(), 5) << "the system's error, not a move that failed";
    EXPECT_EQ(installFolder(), installedA());
    expectOrderlyNextStart();
    EXPECT_EQ(installFolder(), installedA());
    expectNothingOfTheRunLeft();
  }
}

// A run whose journal could not go back under its own name, as the disk
// failed while the run ended (the sync of its retirement and the putting
// back), and whose undo then fails too: its report says where the journal
// and what it set aside stay, and the next start finishes the undo, or
// keeps the update where the undo never began.
TEST_F(RunOnDisk, ARunThatCannotPutItsJournalBackSaysWhereItStays) {
  const fs::path savedA = m_logs.folder() / "a";
  save(savedA);
  // The undo starts with the metamap: its new copy goes back to the transfer
  // folder, the old one comes back, then the file the run took away.
  for (const auto& [k, place, version] : std::vector<std::tuple<int, std::string, Files>>{
           {1, "nyrademo.mmz cannot be put back from _xfer\\nyrademo.mmz", installedB()},
           {3, "old.dat cannot be put back from _xfer\\~replaced\\old.dat", installedA()}}) {
    SCOPED_TRACE("the undo failing at its step " + std::to_string(k));
    restore(savedA);
    RecordingOperations failing;
    auto steps = std::make_shared<FailingSteps>(Failing::kAfterTheRetirement, k);
    failing.failSteps([steps](const Step& step) { return (*steps)(step); });
    RecordingMonitor heard;
    EXPECT_EQ(
        update(failing, false, false, [&](NyraManager& manager) { manager.setMonitor(&heard); }),
        0);
    std::vector<std::string> undone;
    for (const auto& report : heard.reports())
      if (report.code == -8) undone.push_back(report.text);
    EXPECT_EQ(undone, std::vector<std::string>{
                          "unable to put back what the run replaced: " + place +
                          " (Input/output error); the files it set aside stay in "
                          "_xfer\\~replaced and its journal in _xfer\\~moves.journal.retired, "
                          "from where the next start finishes the undo, or the update where the "
                          "undo never began"});
    EXPECT_EQ(journalIn(m_local), kRetiredJournal);
    expectOrderlyNextStart();
    EXPECT_EQ(installFolder(), version);
    expectNothingOfTheRunLeft();
  }
}

// A run whose retired journal could not be removed (the disk failed once as
// it ended) said it succeeded, and B stands. A start, offline, whose look at
// a place the journal names cannot tell (the disk fails for a moment, or a
// folder on the way is a file or a link) changes nothing and says what it
// could not look at, and whether a later start gets past that on its own;
// once the look answers, a start finishes the end, at B.
TEST_F(RunOnDisk, AStartWhoseLookCannotTellLeavesTheEndOfARunAsItIs) {
  RecordingOperations ending;
  ending.failStep(removesTheRetiredJournal);
  ASSERT_EQ(update(ending, false, false), 1);
  ASSERT_EQ(installFolder(), installedB());
  ASSERT_EQ(journalIn(m_local), kRetiredJournal);
  const fs::path ended = m_logs.folder() / "ended";
  save(ended);
  // The source of a move into a folder the run made: a new file of B.
  const std::string source = "_xfer\\sub\\deep\\c.txt";
  const fs::path onTheWay = m_local / "_xfer" / "sub";
  const std::string told =
      "whether the update before ended cannot be told: " + source + " cannot be looked at (";
  const std::string stays =
      "); nothing was changed and its journal stays in _xfer\\~moves.journal.retired, and ";
  struct Row {
    const char* label;
    std::function<void()> plant;  // before the start
    bool lookFails;               // the start's first look at the source fails
    std::string report;
  };
  for (const Row& row : std::vector<Row>{
           {"a look that fails", [] {}, true,
            told + "Input/output error" + stays + "the next start tries again"},
           {"a file on the way", [&] { writeText(onTheWay, "in the way"); }, false,
            told + "Not a directory" + stays +
                "no start gets further until someone has looked at " + source},
           {"a link on the way",
            [&] { fs::create_directory_symlink(m_scratch.folder() / "outside", onTheWay); }, false,
            told + "Not a directory" + stays +
                "no start gets further until someone has looked at " + source}}) {
    SCOPED_TRACE(row.label);
    restore(ended);
    row.plant();
    std::optional<FailingLooks> looks;
    if (row.lookFails)
      looks.emplace([failed = false, &source](const Step& look) mutable {
        const bool fails = !failed && look.paths[0] == source;
        failed = failed || fails;
        return fails;
      });
    RecordingOperations recording;
    RecordingMonitor heard;
    EXPECT_EQ(
        update(recording, true, false, [&](NyraManager& manager) { manager.setMonitor(&heard); }),
        0);
    looks.reset();
    ASSERT_EQ(heard.reports().size(), 1u);
    EXPECT_EQ(heard.reports()[0].code, -8);
    EXPECT_EQ(heard.reports()[0].text, row.report);
    EXPECT_EQ(installFolder(), installedB());
    EXPECT_EQ(journalIn(m_local), kRetiredJournal);
    EXPECT_EQ(recording.steps().size(), 0u) << "the start changed something";
    fs::remove(onTheWay);
    expectOrderlyNextStart();
    EXPECT_EQ(installFolder(), installedB());
    expectNothingOfTheRunLeft();
  }
}

// A run whose journal stays retired with its undo cut halfway keeps what
// the journal names, the fetched metamap among it, also where its looks
// cannot tell whether the journal is there: the next start, offline,
// finishes the undo, at A.
TEST_F(RunOnDisk, WhatAJournalNamesStaysWhereALookCannotTellItIsThere) {
  RecordingOperations failing;
  undoCutAt(3)(failing);
  std::optional<FailingLooks> looks(std::in_place, [](const Step& look) {
    return look.kind == "presence" &&
           (look.paths[0] == kJournal || look.paths[0] == kRetiredJournal);
  });
  EXPECT_EQ(update(failing, false, false), 0);
  looks.reset();
  EXPECT_EQ(journalIn(m_local), kRetiredJournal);
  EXPECT_TRUE(fs::exists(m_local / "_xfer" / "nyrademo.mmz")) << "the fetched metamap";
  expectOrderlyNextStart();
  EXPECT_EQ(installFolder(), installedA());
  expectNothingOfTheRunLeft();
}

// What a start does with a journal a run left that it cannot use: one that
// cannot be read stops the start and nothing changes, since it may name the
// only copies of the game's files; one that reads but is not a journal of
// moves is set aside, and so are the folders it may name, whole, and the
// run goes on.
TEST_F(RunOnDisk, AJournalThatCannotBeReadStopsTheStartAndOneThatDoesNotParseIsSetAside) {
  const fs::path xfer = m_local / "_xfer";
  writeText(xfer / "~replaced" / "a.txt", "the only alpha");
  writeText(xfer / "~staged" / "game.dat", "staged");
  const fs::path savedA = m_logs.folder() / "a";
  save(savedA);
  const Files left = installedA();
  const auto tooLong = [&] {
    writeText(xfer / "~moves.journal", "qxnyra move journal 2\n");
    fs::resize_file(xfer / "~moves.journal", (64u << 20) + 1);
  };
  const auto aFolder = [&] { fs::create_directories(xfer / "~moves.journal" / "in the way"); };
  for (const auto& [plant, reason] : std::vector<std::pair<std::function<void()>, std::string>>{
           {tooLong, "File too large"}, {aFolder, "Is a directory"}}) {
    SCOPED_TRACE(reason);
    restore(savedA);
    plant();
    const Files transfer = treeOf(xfer);
    RecordingMonitor heard;
    EXPECT_EQ(startHeard(heard, false), 0);
    EXPECT_EQ(nyraErrorNumber(), -13);
    ASSERT_EQ(heard.reports().size(), 1u);
    EXPECT_EQ(heard.reports()[0].code, -8);
    EXPECT_EQ(heard.reports()[0].text,
              "the update that was interrupted cannot be undone: _xfer\\~moves.journal cannot be "
              "read (" +
                  reason +
                  "); the files it set aside stay in _xfer\\~replaced, and no start gets "
                  "further until someone has looked at _xfer\\~moves.journal");
    EXPECT_EQ(installFolder(), left);
    EXPECT_EQ(treeOf(xfer), transfer);
  }

  restore(savedA);
  writeText(xfer / "~moves.journal", "qxnyra move journal 3\nsomething else\n");
  EXPECT_EQ(m_manager.updatePackage(false, true), 1);
  EXPECT_EQ(installFolder(), installedB());
  EXPECT_EQ(readText(xfer / "~moves.journal.damaged"), "qxnyra move journal 3\nsomething else\n");
  EXPECT_EQ(readText(xfer / "~replaced.damaged" / "a.txt"), "the only alpha");
  EXPECT_EQ(readText(xfer / "~staged.damaged" / "game.dat"), "staged");
  expectNothingOfTheRunLeft();
}

// What a run that does not read as a journal of moves leaves in the
// transfer folder, with and without an aside folder, and what a start sets
// aside of it beside sets set aside before.
const std::string kUnparsable = "qxnyra move journal 3\nsomething else\n";
const Files kLeftByARun = {{"~moves.journal", kUnparsable},
                           {"~replaced/a.txt", "the only alpha"},
                           {"~staged/game.dat", "staged"}};
const Files kLeftWithoutAside = {{"~moves.journal", kUnparsable}, {"~staged/game.dat", "staged"}};
const Files kFirstSet = {{"~moves.journal.damaged", "a first journal"},
                         {"~replaced.damaged/", ""},
                         {"~replaced.damaged/a.txt", "alpha, set aside first"},
                         {"~staged.damaged/", ""},
                         {"~staged.damaged/game.dat", "staged first"}};
const Files kSecondSet = {{"~moves.journal.damaged.2", kUnparsable},
                          {"~replaced.damaged.2/", ""},
                          {"~replaced.damaged.2/a.txt", "the only alpha"},
                          {"~staged.damaged.2/", ""},
                          {"~staged.damaged.2/game.dat", "staged"}};
const Files kSecondSetWithoutAside = {{"~moves.journal.damaged.2", kUnparsable},
                                      {"~staged.damaged.2/", ""},
                                      {"~staged.damaged.2/game.dat", "staged"}};
const Files kOlderJournal = {{"~moves.journal.damaged", "set aside by an older version"}};
const Files kAsideSetAsideAlone = {{"~replaced.damaged/", ""},
                                   {"~replaced.damaged/a.txt", "alpha, set aside alone"}};
const Files kStagedSetAsideAlone = {{"~staged.damaged/", ""},
                                    {"~staged.damaged/game.dat", "staged, set aside alone"}};

Files with(Files files, const Files& more) {
  files.insert(more.begin(), more.end());
  return files;
}

// Writes the files and folders (as "name/") below the folder.
void plant(const fs::path& folder, const Files& files) {
  for (const auto& [name, data] : files)
    if (name.back() == '/')
      fs::create_directories(folder / name);
    else
      writeText(folder / name, data);
}

// Sets a start moved out of the way before, by this version or the one
// before it, and an aside folder no journal names beside a journal an
// older version set aside as damaged, where the run sets files aside: no
// start is blocked by them. A journal that does not parse goes out of the
// way with its folders under the first number free for every one of their
// names, whether each is there or not, every earlier set stays as it was,
// and the run brings B; also on a file system without second names.
TEST_F(RunOnDisk, SetsMovedOutOfTheWayBeforeBlockNoStart) {
  const fs::path xfer = m_local / "_xfer";
  const fs::path savedA = m_logs.folder() / "a";
  save(savedA);
  struct Row {
    const char* label;
    Files before;  // in the transfer folder
    Files after;
  };
  for (const Row& row : std::vector<Row>{
           {"a second journal that does not parse", with(kFirstSet, kLeftByARun),
            with(kFirstSet, kSecondSet)},
           {"one beside a journal an older version set aside", with(kOlderJournal, kLeftByARun),
            with(kOlderJournal, kSecondSet)},
           {"an aside folder beside a journal an older version set aside",
            with(kOlderJournal, {{"~replaced/a.txt", "the only alpha"}}),
            with(kOlderJournal,
                 {{"~replaced.damaged/", ""}, {"~replaced.damaged/a.txt", "the only alpha"}})},
           {"one without an aside folder beside an aside folder set aside alone",
            with(kAsideSetAsideAlone, kLeftWithoutAside),
            with(kAsideSetAsideAlone, kSecondSetWithoutAside)},
       }) {
    for (const bool secondNames : {true, false}) {
      SCOPED_TRACE(std::string(row.label) + (secondNames ? "" : ", without second names"));
      restore(savedA);
      plant(xfer, row.before);
      RecordingOperations operations;
      if (!secondNames) operations.withoutSecondNames();
      EXPECT_EQ(update(operations, false, false), 1);
      EXPECT_EQ(installFolder(), installedB());
      EXPECT_EQ(treeOf(xfer), row.after);
    }
  }
}

// A start stopped before each of its steps in turn while it sets such a
// journal aside with its folders, beside a folder set aside alone before
// under the first number: the next start ends the set under the one number
// the stopped one took.
TEST_F(RunOnDisk, ASetStoppedHalfwayEndsUnderOneNumber) {
  for (const bool linkAndUnlink : {false, true}) {
    SCOPED_TRACE(linkAndUnlink ? "by link and unlink" : "by rename");
    const LinkAndUnlink seam(linkAndUnlink);
    const fs::path xfer = m_local / "_xfer";
    fs::remove_all(xfer);
    plant(xfer, with(kStagedSetAsideAlone, kLeftByARun));
    const fs::path left = m_logs.folder() / "left";
    save(left);
    for (int k = 1; k < 100; ++k) {
      SCOPED_TRACE("stopped before step " + std::to_string(k));
      restore(left);
      RecordingOperations stopping;
      int steps = 0;
      stopping.stopBefore([&](const Step&) { return ++steps == k; });
      const int status = update(stopping, true, true);
      RecordingOperations next;
      update(next, true, false);
      EXPECT_EQ(treeOf(xfer), with(kStagedSetAsideAlone, kSecondSet));
      EXPECT_EQ(installFolder(), installedA());
      if (status != kStopped || HasFailure()) break;
    }
  }
  expectCleanChildren();
}

// An aside folder no journal names that can neither be removed nor set
// aside: the start stops before its run sets anything aside, and says so;
// the next start clears it and the run goes on.
TEST_F(RunOnDisk, AnAsideFolderThatCanNeitherGoNorBeSetAsideStopsTheStart) {
  writeText(m_local / "_xfer" / "~replaced" / "a.txt", "alpha, left by a run that ended");
  RecordingOperations failing;
  failing.failSteps([](const Step& step) {
    return (step.kind == "removeFolder" || step.kind == "rename") &&
           step.paths[0] == "_xfer\\~replaced";
  });
  RecordingMonitor heard;
  EXPECT_EQ(
      update(failing, false, false, [&](NyraManager& manager) { manager.setMonitor(&heard); }), 0);
  EXPECT_EQ(nyraErrorNumber(), -13);
  ASSERT_EQ(heard.reports().size(), 1u);
  EXPECT_EQ(heard.reports()[0].code, -8);
  EXPECT_EQ(heard.reports()[0].text,
            "what an update that ended left cannot be cleared: _xfer\\~replaced cannot be "
            "removed, and _xfer\\~replaced cannot be set aside as _xfer\\~replaced.damaged "
            "(Input/output error); the game stays as that update left it, and the next start "
            "tries again");
  EXPECT_EQ(installFolder(), installedA());
  EXPECT_EQ(readText(m_local / "_xfer" / "~replaced" / "a.txt"), "alpha, left by a run that ended");
  expectAPlainRunToB(installedB());
}

// What a start says when it cannot finish or clear what a run that ended
// left: the part of the start that stopped, what stays, and whether the
// next start gets through on its own.
TEST_F(RunOnDisk, AStartThatCannotFinishOrClearWhatARunLeftSaysSo) {
  RecordingOperations ending;
  ending.failStep(removesTheRetiredJournal);
  ASSERT_EQ(update(ending, false, false), 1);
  const fs::path xfer = m_local / "_xfer";
  const fs::path ended = m_logs.folder() / "ended";
  save(ended);
  const auto everySetTaken = [&] {
    fs::remove(xfer / "~moves.journal.retired");
    writeText(xfer / "~replaced" / "a.txt", "alpha, left by a run that ended");
    fs::create_directories(xfer / "~replaced.damaged");
    for (int n = 2; n <= 1000; ++n)
      fs::create_directories(xfer / ("~replaced.damaged." + std::to_string(n)));
  };
  struct Row {
    const char* label;
    std::function<void()> plant;
    std::function<bool(const Step&)> fail;
    std::string report;
    bool nextStartGetsThrough;
  };
  for (const Row& row : std::vector<Row>{
           {"the retired journal cannot be removed", [] {}, removesTheRetiredJournal,
            "what an update that ended left cannot be cleared: _xfer\\~moves.journal.retired "
            "cannot be removed (Input/output error); the game stays as that update left it, and "
            "the next start tries again",
            true},
           {"its end does not reach the disk", [] {},
            [](const Step& step) { return step.kind == "syncNames"; },
            "the update that ended cannot be finished: _xfer\\~moves.journal.retired cannot be "
            "cleared (Input/output error); the update stands and its journal stays in "
            "_xfer\\~moves.journal.retired, and the next start tries again",
            true},
           {"no name is left to set an aside folder aside", everySetTaken,
            [](const Step& step) {
              return step.kind == "removeFolder" && step.paths[0] == "_xfer\\~replaced";
            },
            "what an update that ended left cannot be cleared: _xfer\\~replaced cannot be "
            "removed, and no name is left to set it aside under: 1000 sets lie set aside already "
            "(File exists); the game stays as that update left it, and no start gets further "
            "until someone has looked at the sets set aside in _xfer, _xfer\\~replaced.damaged to "
            "_xfer\\~replaced.damaged.1000",
            false}}) {
    SCOPED_TRACE(row.label);
    restore(ended);
    row.plant();
    RecordingOperations failing;
    failing.failStep(row.fail);
    RecordingMonitor heard;
    EXPECT_EQ(
        update(failing, true, false, [&](NyraManager& manager) { manager.setMonitor(&heard); }), 0);
    ASSERT_EQ(heard.reports().size(), 1u);
    EXPECT_EQ(heard.reports()[0].code, -8);
    EXPECT_EQ(heard.reports()[0].text, row.report);
    EXPECT_EQ(installFolder(), installedB());
    if (!row.nextStartGetsThrough) continue;
    expectOrderlyNextStart();
    EXPECT_EQ(installFolder(), installedB());
    expectNothingOfTheRunLeft();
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

// A journal of an earlier version does not say what stood in a target's
// place. Where nothing was set aside and the new file's copy is gone, the
// file in that place is the new one when the run made its folder; else it
// may be the game's own, and the start stops rather than guess.
TEST_F(RunOnDisk, AnEarlierJournalIsUndoneWhereItTellsAndRefusedWhereItDoesNot) {
  const fs::path journal = m_local / "_xfer" / "~moves.journal";
  writeText(m_local / "sub" / "deep" / "c.txt", "gamma");
  writeText(journal,
            "qxnyra move journal 1\nmove\tsub\\deep\\c.txt\t_xfer\\c.txt\t_xfer\\~replaced\\sub\\"
            "deep\\c.txt\tsub\tsub\\deep\n");
  EXPECT_EQ(m_manager.updatePackage(true, true), 3);
  EXPECT_EQ(installFolder(), installedA());

  const std::string unclear =
      "qxnyra move journal 1\nmove\ta.txt\t_xfer\\a.txt\t_xfer\\~replaced\\a.txt\n";
  writeText(journal, unclear);
  RecordingMonitor heard;
  EXPECT_EQ(startHeard(heard, true), 0);
  EXPECT_EQ(nyraErrorNumber(), -13);
  ASSERT_EQ(heard.reports().size(), 1u);
  EXPECT_EQ(heard.reports()[0].text,
            "the update that was interrupted cannot be undone: a.txt cannot be undone: the journal "
            "of an earlier version does not say whether the file there is the game's; the files "
            "it set aside stay in _xfer\\~replaced, and no start gets further until someone has "
            "looked at a.txt");
  EXPECT_EQ(installFolder(), installedA());
  EXPECT_EQ(readText(journal), unclear);
}

}  // namespace
