#include "update/localfiles/nyramovejournal.h"

#include <optional>

#include "platform/os/find.h"
#include "platform/os/text.h"
#include "update/localfiles/nyraconfinedname.h"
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

NyraMoveJournal::NyraMoveJournal(std::string localRoot) : m_root(std::move(localRoot)) {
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
  for (const auto& [source, target] : moves) {
    Record record{relative(target), relative(source), {}, {}};
    if (record.target.empty() || record.source.empty()) {
      setNyraErrorNumber(NyraError::kInvalid);
      return false;
    }
    record.aside = asideOf(record.target);
    record.newFolders = missingFolders(files, record.target);
    m_records.push_back(std::move(record));
  }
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
  return NyraLocalFiles(m_root).writeDurably(full(kJournal).c_str(), text);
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
    if (!files.createParentFolders(aside.c_str()) || !files.move(target, aside.c_str(), false))
      return false;
  }
  return files.createParentFolders(target) && files.move(source, target, false);
}

bool NyraMoveJournal::remove(const char* target) const {
  NyraLocalFiles files(m_root);
  const std::string aside = full(asideOf(relative(target)));
  return files.createParentFolders(aside.c_str()) && files.move(target, aside.c_str(), false);
}

bool NyraMoveJournal::undo(NyraLocalFiles& files, const Record& record) const {
  const std::string target = full(record.target);
  const std::string aside = full(record.aside);
  bool done = true;
  // A new file is in place once its copy has left the transfer folder.
  if (!record.source.empty()) {
    const std::string source = full(record.source);
    if (!files.exists(source.c_str()) && files.exists(target.c_str()))
      done = files.createParentFolders(source.c_str()) &&
             files.move(target.c_str(), source.c_str(), false);
  }
  if (done && files.exists(aside.c_str())) done = files.move(aside.c_str(), target.c_str(), false);
  for (auto folder = record.newFolders.rbegin(); folder != record.newFolders.rend(); ++folder)
    files.removeEmptyFolder(full(*folder).c_str());
  return done;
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
  m_records.clear();
  const std::string journal = full(kJournal);
  if (files.exists(journal.c_str()) && !files.removeFile(journal.c_str())) return false;
  return files.removeFolderWithContents(full(kAsideFolder).c_str()) == 0;
}

bool NyraMoveJournal::recover(const std::string& localRoot) {
  NyraMoveJournal journal(localRoot);
  NyraLocalFiles files(journal.m_root);
  files.removeFolderWithContents(journal.full(NyraStaging::kFolder).c_str());
  const std::string path = journal.full(kJournal);
  if (!files.exists(path.c_str())) {
    // A run that ended wrote its journal off before clearing the aside
    // folder; what is left there was replaced for good. Not so while a
    // journal that could not be read lies beside it.
    if (!files.exists(journal.full(kDamagedJournal).c_str()))
      files.removeFolderWithContents(journal.full(kAsideFolder).c_str());
    return true;
  }
  const std::optional<std::string> text = files.readFile(path.c_str(), kMaxJournalSize);
  if (!text || !parse(*text, journal.m_records)) {
    // Nothing it names is touched: it moves out of the way of the runs to come.
    journal.m_records.clear();
    return files.move(path.c_str(), journal.full(kDamagedJournal).c_str(), true);
  }
  return journal.rollBack();
}
