#include "update/localfiles/nyramovejournal.h"

#include <iterator>
#include <optional>

#include "platform/os/find.h"
#include "platform/os/text.h"
#include "update/localfiles/nyraconfinedname.h"
#include "update/localfiles/nyrafileoperations.h"
#include "update/localfiles/nyralocalfiles.h"
#include "update/localfiles/nyrastaging.h"
#include "update/nyraerrors.h"

namespace {

constexpr const char* kHeader = "qxnyra move journal 1";
constexpr size_t kMaxJournalSize = 64u << 20;

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

// The components of a relative path.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i)
    if (i == path.size() || isSeparator(path[i])) {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

bool startsWithFolder(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && os::equalNoCase(path.substr(0, folder.size()), folder) &&
         isSeparator(path[folder.size()]);
}

// A new file only ever goes back into a transfer folder.
bool inTransferFolder(std::string_view path) {
  for (const std::string_view part : components(path))
    if (os::equalNoCase(part, "_xfer")) return true;
  return false;
}

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i <= line.size(); ++i)
    if (i == line.size() || line[i] == '\t') {
      out.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  return out;
}

bool confinedPath(std::string_view path) {
  return !path.empty() && isConfinedName(path);
}

}  // namespace

NyraMoveJournal::NyraMoveJournal(std::string localRoot, NyraFileOperations& operations)
    : m_root(std::move(localRoot)), m_operations(operations) {
  if (m_root == ".\\") m_root.clear();
}

std::string NyraMoveJournal::relative(std::string_view path) const {
  if (path.size() <= m_root.size() || path.compare(0, m_root.size(), m_root) != 0) return {};
  return std::string(path.substr(m_root.size()));
}

std::string NyraMoveJournal::full(const std::string& relativePath) const {
  return m_root + relativePath;
}

std::string NyraMoveJournal::asideOf(const std::string& target) {
  return std::string(kAsideFolder) + "\\" + target;
}

std::vector<std::string> NyraMoveJournal::missingFolders(NyraLocalFiles& files,
                                                         const std::string& target) const {
  std::vector<std::string> missing;
  std::string folder;
  const std::vector<std::string_view> parts = components(target);
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    folder += (folder.empty() ? "" : "\\") + std::string(parts[i]);
    if (!missing.empty() || !files.exists(full(folder).c_str())) missing.push_back(folder);
  }
  return missing;
}

bool NyraMoveJournal::recordMoves(const std::vector<std::pair<std::string, std::string>>& moves) {
  if (moves.empty()) return true;
  NyraLocalFiles files(m_root);
  std::vector<Record> records;
  std::vector<std::string> sources;
  for (const auto& [source, target] : moves) {
    Record record{relative(target), relative(source), {}, {}};
    if (record.target.empty() || record.source.empty()) {
      setNyraErrorNumber(NyraError::kInvalid);
      return false;
    }
    record.aside = asideOf(record.target);
    record.newFolders = missingFolders(files, record.target);
    records.push_back(std::move(record));
    sources.push_back(source);
  }
  // A move that reached the disk must never name a file whose bytes did not.
  if (!m_operations.syncData(files, sources)) return false;
  m_records.insert(m_records.end(), std::make_move_iterator(records.begin()),
                   std::make_move_iterator(records.end()));
  return write();
}

bool NyraMoveJournal::recordRemovals(const std::vector<std::string>& targets) {
  if (targets.empty()) return true;
  for (const std::string& target : targets) {
    Record record{relative(target), {}, {}, {}};
    if (record.target.empty()) {
      setNyraErrorNumber(NyraError::kInvalid);
      return false;
    }
    record.aside = asideOf(record.target);
    m_records.push_back(std::move(record));
  }
  return write();
}

bool NyraMoveJournal::write() {
  std::string text = std::string(kHeader) + "\n";
  for (const Record& record : m_records) {
    if (record.source.empty()) {
      text += "remove\t" + record.target + "\t" + record.aside + "\n";
      continue;
    }
    text += "move\t" + record.target + "\t" + record.source + "\t" + record.aside;
    for (const std::string& folder : record.newFolders) text += "\t" + folder;
    text += "\n";
  }
  NyraLocalFiles files(m_root);
  return m_operations.writeJournal(files, full(kJournal), text);
}

bool NyraMoveJournal::parse(std::string_view text, std::vector<Record>& records) {
  size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return false;  // written whole, or not ours
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (first) {
      if (line != kHeader) return false;
      first = false;
      continue;
    }
    const std::vector<std::string_view> parts = fields(line);
    Record record;
    if (parts[0] == "move" && parts.size() >= 4) {
      record.source = parts[2];
      for (size_t i = 4; i < parts.size(); ++i) {
        if (!confinedPath(parts[i])) return false;
        record.newFolders.emplace_back(parts[i]);
      }
      if (!confinedPath(record.source) || !inTransferFolder(record.source)) return false;
    } else if (parts[0] != "remove" || parts.size() != 3) {
      return false;
    }
    record.target = parts[1];
    record.aside = parts[parts[0] == "move" ? 3 : 2];
    if (!confinedPath(record.target) || !confinedPath(record.aside) ||
        !startsWithFolder(record.aside, kAsideFolder))
      return false;
    records.push_back(std::move(record));
  }
  return !first;
}

bool NyraMoveJournal::move(const char* source, const char* target) const {
  NyraLocalFiles files(m_root);
  const std::optional<uint32_t> replaced = files.attributes(target);
  // Only a file is put aside: a folder in the file's place is the user's.
  if (replaced && (*replaced & os::kAttributeFolder)) {
    setNyraErrorNumber(NyraError::kAccess);
    return false;
  }
  const std::optional<uint32_t> fresh = files.attributes(source);
  if (!fresh) {
    setNyraErrorNumber(NyraError::kNoEntry);
    return false;
  }
  if (*fresh & (os::kAttributeFolder | os::kAttributeReadOnly)) {
    setNyraErrorNumber(*fresh & os::kAttributeFolder ? NyraError::kIsFolder : NyraError::kAccess);
    return false;
  }
  // A file in place was seen above; a link in its place goes aside as well.
  if (replaced || files.exists(target)) {
    const std::string aside = full(asideOf(relative(target)));
    if (!files.createParentFolders(aside.c_str()) || !m_operations.rename(files, target, aside))
      return false;
  }
  return files.createParentFolders(target) && m_operations.rename(files, source, target);
}

bool NyraMoveJournal::remove(const char* target) const {
  NyraLocalFiles files(m_root);
  const std::string aside = full(asideOf(relative(target)));
  return files.createParentFolders(aside.c_str()) && m_operations.rename(files, target, aside);
}

void NyraMoveJournal::noteStuck(const Record& record, const std::string& place) {
  if (!m_stuck.empty()) return;
  const int error = nyraErrorNumber();
  m_stuck = record.target + " cannot be put back from " + place + " (" + nyraErrorText(error) + ")";
  setNyraErrorNumber(error);
}

bool NyraMoveJournal::undo(NyraLocalFiles& files, const Record& record) {
  const std::string target = full(record.target);
  const std::string aside = full(record.aside);
  // Nothing moves before both places are known: the copy put aside must be
  // a file that can be reached (or be missing: nothing was replaced), and a
  // new file in place goes back to where it can be brought from again.
  const std::optional<os::ConfinedFolder::Status> replaced = files.status(aside.c_str());
  if (!replaced && nyraErrorNumber() != NyraError::kNoEntry) {
    noteStuck(record, record.aside);
    return false;
  }
  if (replaced && replaced->kind != os::ConfinedFolder::Kind::File) {
    setNyraErrorNumber(replaced->kind == os::ConfinedFolder::Kind::Folder ? NyraError::kIsFolder
                                                                          : NyraError::kAccess);
    noteStuck(record, record.aside);
    return false;
  }
  // A new file is in place once its copy has left the transfer folder.
  const std::string source = full(record.source);
  const bool newInPlace =
      !record.source.empty() && !files.exists(source.c_str()) && files.exists(target.c_str());
  if (newInPlace &&
      !(files.createParentFolders(source.c_str()) && m_operations.rename(files, target, source))) {
    noteStuck(record, record.source);
    return false;
  }
  if (replaced && !m_operations.rename(files, aside, target)) {
    noteStuck(record, record.aside);
    // The new file goes back: the game keeps the file it had a moment ago.
    if (newInPlace) m_operations.rename(files, source, target);
    return false;
  }
  for (auto folder = record.newFolders.rbegin(); folder != record.newFolders.rend(); ++folder)
    files.removeEmptyFolder(full(*folder).c_str());
  return true;
}

bool NyraMoveJournal::rollBack() {
  NyraLocalFiles files(m_root);
  bool done = true;
  int error = NyraError::kNone;
  for (auto record = m_records.rbegin(); record != m_records.rend(); ++record)
    if (!undo(files, *record) && done) {
      done = false;
      error = nyraErrorNumber();
    }
  if (!done) {
    setNyraErrorNumber(error);
    return false;
  }
  return forget();
}

bool NyraMoveJournal::commit() {
  return forget();
}

bool NyraMoveJournal::forget() {
  NyraLocalFiles files(m_root);
  std::vector<std::string> touched;
  for (const Record& record : m_records) {
    touched.push_back(full(record.target));
    touched.push_back(full(record.aside));
    if (!record.source.empty()) touched.push_back(full(record.source));
  }
  const std::string journal = full(kJournal);
  const std::string aside = full(kAsideFolder);
  // The journal may go only once every move it names lasts, and what was
  // put aside only once the journal's end lasts: else a power cut could
  // bring back a journal whose undo finds the old files gone.
  if (!touched.empty() && !m_operations.syncNames(files, touched)) return false;
  m_records.clear();
  if (files.exists(journal.c_str()) &&
      !(m_operations.removeFile(files, journal) && m_operations.syncNames(files, {journal})))
    return false;
  return !files.exists(aside.c_str()) || m_operations.removeFolderWithContents(files, aside);
}

bool NyraMoveJournal::recover(const std::string& localRoot, NyraFileOperations& operations,
                              std::string& stuck) {
  NyraMoveJournal journal(localRoot, operations);
  NyraLocalFiles files(journal.m_root);
  files.removeFolderWithContents(journal.full(NyraStaging::kFolder).c_str());
  const std::string path = journal.full(kJournal);
  if (!files.exists(path.c_str())) {
    // A run that ended wrote its journal off before clearing the aside
    // folder; what is left there was replaced for good. Not so while a
    // journal that could not be read lies beside it.
    const std::string aside = journal.full(kAsideFolder);
    if (!files.exists(journal.full(kDamagedJournal).c_str()) && files.exists(aside.c_str()))
      operations.removeFolderWithContents(files, aside);
    return true;
  }
  const std::optional<std::string> text = files.readFile(path.c_str(), kMaxJournalSize);
  if (!text || !parse(*text, journal.m_records)) {
    // Nothing it names is touched: it moves out of the way of the runs to come.
    journal.m_records.clear();
    return files.move(path.c_str(), journal.full(kDamagedJournal).c_str(), true);
  }
  if (journal.rollBack()) return true;
  stuck = journal.stuck();
  return false;
}

std::string NyraMoveJournal::plantedLink(const std::string& localRoot) {
  NyraLocalFiles files(localRoot);
  // The transfer folder first: a link there hides what lies behind it.
  for (const std::string& name :
       {std::string("_xfer"), std::string(NyraStaging::kFolder), std::string(kAsideFolder),
        std::string(kJournal), std::string(kJournal) + ".new", std::string(kDamagedJournal)}) {
    const std::optional<os::ConfinedFolder::Status> found =
        files.status((files.root() + name).c_str());
    if (found && found->kind == os::ConfinedFolder::Kind::Link) return name;
  }
  return {};
}

std::string NyraMoveJournal::describeStuck(const std::string& stuck, int error) {
  if (!stuck.empty()) return stuck;
  return std::string(kJournal) + " cannot be cleared (" + nyraErrorText(error) + ")";
}
