#include "update/localfiles/nyramovejournal.h"

#include <cerrno>
#include <optional>

#include "platform/os/find.h"
#include "platform/os/text.h"
#include "update/localfiles/nyraconfinedname.h"
#include "update/localfiles/nyrafileoperations.h"
#include "update/localfiles/nyralocalfiles.h"
#include "update/localfiles/nyrastaging.h"
#include "update/nyraerrors.h"

namespace {

constexpr const char* kHeader = "qxnyra move journal 2";
// Written by earlier versions: the same records without what lay in the
// targets' places.
constexpr const char* kHeaderWithoutFound = "qxnyra move journal 1";
// What a start reads back, and so what a run may write: a journal the start
// could not read would leave the game as the run left it.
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

std::string asideOf(const std::string& target) {
  return std::string(NyraMoveJournal::kAsideFolder) + "\\" + target;
}

// A place as it resolves below the local root: names without regard to
// case, either separator.
std::string placeKey(std::string_view path) {
  std::string key = os::toLowerAscii(path);
  for (char& c : key)
    if (c == '/') c = '\\';
  return key;
}

// The path and each folder on its way, from the first one below start.
std::vector<std::string> pathsFrom(std::string_view path, std::string_view start) {
  std::vector<std::string> paths;
  for (size_t i = start.size(); i <= path.size(); ++i)
    if (i == path.size() || isSeparator(path[i])) paths.emplace_back(path.substr(0, i));
  return paths;
}

// A link's text in the journal: '%', tabs, line ends and the other control
// characters as %XX.
std::string escaped(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '%') {
      out += '%';
      out += kDigits[byte >> 4];
      out += kDigits[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
    const int low = high < 0 ? -1 : hexDigit(text[i + 2]);
    if (low < 0) return std::nullopt;
    out += char(high * 16 + low);
    i += 2;
  }
  return out;
}

constexpr std::string_view kLinkPrefix = "link:";

// Whether a later start may get past what failed without anyone doing
// anything: a disk or a file server that failed for a moment. What stands
// in a place, a refusal of the system's or of the journal's own stays
// until someone looks.
bool passes(int error) {
  switch (nyraErrorToSystem(error)) {
    case EINTR:
    case EIO:
    case EAGAIN:
    case ENOMEM:
    case EBUSY:
    case ENFILE:
    case EMFILE:
    case ENOSPC:
    case EDQUOT:
    case ENOLCK:
    case ETIMEDOUT:
    case ESTALE: return true;
    default: return false;
  }
}

// Whether both names are one file (a name that is missing is no second name
// of anything); nullopt with the error number when a look cannot tell.
std::optional<bool> sameFile(NyraLocalFiles& files, const std::string& one,
                             const std::string& other) {
  const std::optional<os::ConfinedFolder::Status> a = files.status(one.c_str());
  const std::optional<os::ConfinedFolder::Status> b =
      a ? files.status(other.c_str()) : std::nullopt;
  if (!b)
    return nyraErrorNumber() == NyraError::kNoEntry ? std::optional<bool>(false) : std::nullopt;
  return a->device == b->device && a->inode == b->inode;
}

// Whether a link failed for want of second names on the file system.
bool withoutSecondNames(int error) {
  const int system = nyraErrorToSystem(error);
  return system == EPERM || system == EOPNOTSUPP;
}

// The name of the n-th set of places set aside (counted from 1).
std::string setAsideName(const std::string& place, int n) {
  return place + NyraMoveJournal::kDamagedSuffix + (n == 1 ? "" : "." + std::to_string(n));
}

// Sets set aside before a start looks for no further free name.
constexpr int kMaxSetsAside = 1000;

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

NyraLocalFiles NyraMoveJournal::localFiles() const {
  return NyraLocalFiles(m_root, os::ConfinedFolder::LastName::AsSpelled);
}

std::string NyraMoveJournal::spelledBelow(NyraLocalFiles& files, const std::string& path,
                                          size_t* existing) {
  const std::optional<std::string> spelled = files.spelledOnDisk(path.c_str(), existing);
  if (!spelled) return {};
  const std::string& root = files.root();
  if (spelled->size() <= root.size()) {
    setNyraErrorNumber(NyraError::kInvalid);
    return {};
  }
  return spelled->substr(root.size());
}

std::vector<std::string> NyraMoveJournal::missingFolders(const std::string& target,
                                                         size_t existing) {
  std::vector<std::string> missing;
  std::string folder;
  const std::vector<std::string_view> parts = components(target);
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    folder += (folder.empty() ? "" : "\\") + std::string(parts[i]);
    if (i >= existing) missing.push_back(folder);
  }
  return missing;
}

std::optional<NyraMoveJournal::Found> NyraMoveJournal::look(NyraLocalFiles& files,
                                                            const std::string& path) {
  const std::optional<os::ConfinedFolder::Status> status = files.status(path.c_str());
  if (!status) {
    if (nyraErrorNumber() != NyraError::kNoEntry) return std::nullopt;
    return Found{Found::kNothing, {}};
  }
  switch (status->kind) {
    case os::ConfinedFolder::Kind::File: return Found{Found::kFile, {}};
    case os::ConfinedFolder::Kind::Folder: return Found{Found::kFolder, {}};
    case os::ConfinedFolder::Kind::Link: {
      std::optional<std::string> text = files.linkText(path.c_str());
      if (!text) return std::nullopt;
      return Found{Found::kLink, std::move(*text)};
    }
    default: return Found{Found::kOther, {}};
  }
}

void NyraMoveJournal::append(std::vector<Record>& records, const std::vector<std::string>& keys) {
  for (size_t i = 0; i < records.size(); ++i) {
    Record& record = records[i];
    // A target may be moved and taken away in one run, or spelled twice:
    // each record puts aside in a place of its own.
    record.aside = asideOf(record.target);
    for (int n = 2; m_asides.count(placeKey(record.aside)); ++n)
      record.aside = asideOf(record.target) + "~" + std::to_string(n);
    m_asides.insert(placeKey(record.aside));
    m_bySourceAndTarget[keys[i]] = m_records.size();
    m_records.push_back(std::move(record));
  }
}

const NyraMoveJournal::Record* NyraMoveJournal::recorded(const std::string& source,
                                                         const std::string& target) const {
  const auto found = m_bySourceAndTarget.find(source + "\t" + target);
  return found == m_bySourceAndTarget.end() ? nullptr : &m_records[found->second];
}

bool NyraMoveJournal::recordMoves(const std::vector<std::pair<std::string, std::string>>& moves) {
  if (moves.empty()) return true;
  NyraLocalFiles files = localFiles();
  std::vector<Record> records;
  std::vector<std::string> keys;
  std::vector<std::string> sources;
  for (const auto& [source, target] : moves) {
    const std::string asSource = relative(source);
    const std::string asTarget = relative(target);
    if (asSource.empty() || asTarget.empty()) {
      setNyraErrorNumber(NyraError::kInvalid);
      return false;
    }
    // Each place is the entry its name finds now, written down as it is
    // spelled on the disk: from here on nothing resolves it again.
    size_t existing = 0;
    Record record{spelledBelow(files, target, &existing), spelledBelow(files, source), {}, {}, {}};
    if (record.target.empty() || record.source.empty()) return false;
    const std::optional<Found> inPlace = look(files, full(record.target));
    if (!inPlace) return false;
    record.found = *inPlace;
    record.newFolders = missingFolders(record.target, existing);
    sources.push_back(full(record.source));
    keys.push_back(asSource + "\t" + asTarget);
    records.push_back(std::move(record));
  }
  // A move that reached the disk must never name a file whose bytes did not.
  if (!m_operations.syncData(files, sources)) return false;
  append(records, keys);
  return write();
}

bool NyraMoveJournal::recordRemovals(const std::vector<std::string>& targets) {
  if (targets.empty()) return true;
  NyraLocalFiles files = localFiles();
  std::vector<Record> records;
  std::vector<std::string> keys;
  for (const std::string& target : targets) {
    if (relative(target).empty()) {
      setNyraErrorNumber(NyraError::kInvalid);
      return false;
    }
    Record record{spelledBelow(files, target), {}, {}, {}, {}};
    if (record.target.empty()) return false;
    const std::optional<Found> inPlace = look(files, full(record.target));
    if (!inPlace) return false;
    record.found = *inPlace;
    keys.push_back("\t" + relative(target));
    records.push_back(std::move(record));
  }
  append(records, keys);
  return write();
}

bool NyraMoveJournal::write() {
  std::string text = std::string(kHeader) + "\n";
  for (const Record& record : m_records) {
    std::string found;
    switch (record.found.kind) {
      case Found::kNothing: found = "none"; break;
      case Found::kFile: found = "file"; break;
      case Found::kLink: found = std::string(kLinkPrefix) + escaped(record.found.linkText); break;
      case Found::kFolder: found = "folder"; break;
      default: found = "other"; break;
    }
    if (record.source.empty()) {
      text += "remove\t" + record.target + "\t" + record.aside + "\t" + found + "\n";
      continue;
    }
    text += "move\t" + record.target + "\t" + record.source + "\t" + record.aside + "\t" + found;
    for (const std::string& folder : record.newFolders) text += "\t" + folder;
    text += "\n";
  }
  if (text.size() > kMaxJournalSize) {
    setNyraErrorNumber(EFBIG);
    return false;
  }
  NyraLocalFiles files = localFiles();
  return m_operations.writeDurably(files, full(kJournal), text);
}

bool NyraMoveJournal::parse(std::string_view text, std::vector<Record>& records) {
  size_t at = 0;
  int version = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return false;  // written whole, or not ours
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (version == 0) {
      if (line == kHeader)
        version = 2;
      else if (line == kHeaderWithoutFound)
        version = 1;
      else
        return false;
      continue;
    }
    const std::vector<std::string_view> parts = fields(line);
    // The fields before a move's new folders, and of a removal.
    const size_t moveFields = version == 2 ? 5 : 4;
    const size_t removeFields = version == 2 ? 4 : 3;
    Record record;
    if (parts[0] == "move" && parts.size() >= moveFields) {
      record.source = parts[2];
      record.aside = parts[3];
      for (size_t i = moveFields; i < parts.size(); ++i) {
        if (!confinedPath(parts[i])) return false;
        record.newFolders.emplace_back(parts[i]);
      }
      if (!confinedPath(record.source) || !inTransferFolder(record.source)) return false;
    } else if (parts[0] == "remove" && parts.size() == removeFields) {
      record.aside = parts[2];
    } else {
      return false;
    }
    if (version == 2) {
      const std::string_view found = parts[parts[0] == "move" ? 4 : 3];
      if (found == "none") {
        record.found.kind = Found::kNothing;
      } else if (found == "file") {
        record.found.kind = Found::kFile;
      } else if (found == "folder") {
        record.found.kind = Found::kFolder;
      } else if (found == "other") {
        record.found.kind = Found::kOther;
      } else if (found.substr(0, kLinkPrefix.size()) == kLinkPrefix) {
        std::optional<std::string> text = unescaped(found.substr(kLinkPrefix.size()));
        if (!text || text->empty()) return false;
        record.found = {Found::kLink, std::move(*text)};
      } else {
        return false;
      }
    }
    record.target = parts[1];
    if (!confinedPath(record.target) || !confinedPath(record.aside) ||
        !startsWithFolder(record.aside, kAsideFolder))
      return false;
    records.push_back(std::move(record));
  }
  return version != 0;
}

bool NyraMoveJournal::putAside(NyraLocalFiles& files, const Record& record) const {
  const std::string target = full(record.target);
  const std::optional<Found> now = look(files, target);
  if (!now) return false;
  // Only what the journal says lies there goes aside, since only that comes
  // back: a folder in a file's place is the user's, and what came since the
  // journal was written is no part of it.
  if (*now != record.found || record.found.kind == Found::kFolder ||
      record.found.kind == Found::kOther) {
    setNyraErrorNumber(NyraError::kAccess);
    return false;
  }
  if (record.found.kind == Found::kNothing) return true;
  const std::string aside = full(record.aside);
  return m_operations.createParentFolders(files, aside) &&
         m_operations.rename(files, target, aside);
}

bool NyraMoveJournal::move(const char* source, const char* target) const {
  const Record* record = recorded(relative(source), relative(target));
  if (!record) {
    setNyraErrorNumber(NyraError::kInvalid);
    return false;
  }
  NyraLocalFiles files = localFiles();
  const std::string from = full(record->source);
  const std::string to = full(record->target);
  const std::optional<uint32_t> fresh = files.attributes(from.c_str());
  if (!fresh) {
    setNyraErrorNumber(NyraError::kNoEntry);
    return false;
  }
  if (*fresh & (os::kAttributeFolder | os::kAttributeReadOnly)) {
    setNyraErrorNumber(*fresh & os::kAttributeFolder ? NyraError::kIsFolder : NyraError::kAccess);
    return false;
  }
  return putAside(files, *record) && m_operations.createParentFolders(files, to) &&
         m_operations.rename(files, from, to);
}

bool NyraMoveJournal::remove(const char* target) const {
  const Record* record = recorded({}, relative(target));
  if (!record) {
    setNyraErrorNumber(NyraError::kInvalid);
    return false;
  }
  NyraLocalFiles files = localFiles();
  return putAside(files, *record);
}

void NyraMoveJournal::noteStuck(const std::string& why, const std::string& lookAt) {
  if (!m_stuck.why.empty()) return;
  const int error = nyraErrorNumber();
  m_stuck.why = why + " (" + nyraErrorText(error) + ")";
  if (!passes(error)) m_stuck.lookAt = lookAt;
}

void NyraMoveJournal::noteStuck(const Record& record, const std::string& place) {
  noteStuck(record.target + " cannot be put back from " + place, record.target + " and " + place);
}

bool NyraMoveJournal::keepOneName(NyraLocalFiles& files, const std::string& kept,
                                  const std::string& dropped) {
  const std::optional<bool> same = sameFile(files, kept, dropped);
  return same && (!*same || m_operations.dropSecondName(files, dropped, kept));
}

bool NyraMoveJournal::inferFound(NyraLocalFiles& files, const Record& record, const Found& atAside,
                                 Found& found) {
  // Such a journal put only files aside. With nothing aside, the file in the
  // target's place is the game's unless the new one moved in where nothing
  // stood: so it is where the new file is still in its place, and where the
  // run made the target's folder, nothing stood.
  found.kind = Found::kFile;
  if (atAside.kind != Found::kNothing || record.source.empty()) return true;
  if (!record.newFolders.empty()) {
    found.kind = Found::kNothing;
    return true;
  }
  const std::optional<Found> atSource = look(files, full(record.source));
  const std::optional<Found> atTarget = atSource ? look(files, full(record.target)) : std::nullopt;
  if (!atTarget) {
    noteStuck(record, record.source);
    return false;
  }
  if (atSource->kind == Found::kNothing && atTarget->kind == Found::kFile) {
    // The new file in place, or the game's own whose new one went missing:
    // a guess could take the game's only copy away.
    setNyraErrorNumber(NyraError::kAccess);
    if (m_stuck.why.empty()) {
      m_stuck.why = record.target +
                    " cannot be undone: the journal of an earlier version does not say whether "
                    "the file there is the game's";
      m_stuck.lookAt = record.target;
    }
    return false;
  }
  return true;
}

bool NyraMoveJournal::undo(NyraLocalFiles& files, const Record& record) {
  const std::string target = full(record.target);
  const std::string aside = full(record.aside);
  const std::string source = full(record.source);
  // A move by link and unlink stopped between the two left one file under
  // two names; without the name it went to, that file lies where it lay
  // before the move or after it, as the steps below expect.
  if (!keepOneName(files, target, aside)) {
    noteStuck(record, record.aside);
    return false;
  }
  if (!record.source.empty() && !keepOneName(files, source, target)) {
    noteStuck(record, record.source);
    return false;
  }
  // What was done is read from what lies at the record's places, so that an
  // undo stopped at any step is finished by the next one; nothing moves
  // before the places are known.
  const std::optional<Found> atAside = look(files, aside);
  if (!atAside) {
    noteStuck(record, record.aside);
    return false;
  }
  Found found = record.found;
  if (found.kind == Found::kUnknown && !inferFound(files, record, *atAside, found)) return false;
  const bool putBack = atAside->kind != Found::kNothing;
  // Only what the run put aside comes back; anything else in that place is
  // none of the game's and stays where it is.
  if (putBack &&
      (*atAside != found || !(found.kind == Found::kFile || found.kind == Found::kLink))) {
    setNyraErrorNumber(atAside->kind == Found::kFolder ? NyraError::kIsFolder : NyraError::kAccess);
    noteStuck(record, record.aside);
    return false;
  }
  // The new file is in place when a file stands in the target's place and
  // its copy has left the transfer folder; it can only be there once what
  // stood there went aside, or where nothing stood.
  bool newInPlace = false;
  if (!record.source.empty() && (putBack || found.kind == Found::kNothing)) {
    const std::optional<Found> atTarget = look(files, target);
    if (!atTarget) {
      noteStuck(record, putBack ? record.aside : record.source);
      return false;
    }
    if (atTarget->kind == Found::kFile) {
      const NyraLocalFiles::Presence atSource = files.presence(source.c_str());
      if (atSource == NyraLocalFiles::Presence::Unknown) {
        noteStuck(record, record.source);
        return false;
      }
      newInPlace = atSource == NyraLocalFiles::Presence::Missing;
    }
  }
  if (newInPlace && !(m_operations.createParentFolders(files, source) &&
                      m_operations.rename(files, target, source))) {
    noteStuck(record, record.source);
    return false;
  }
  if (putBack && !m_operations.rename(files, aside, target)) {
    noteStuck(record, record.aside);
    // The new file goes back: the game keeps the file it had a moment ago.
    if (newInPlace) m_operations.rename(files, source, target);
    return false;
  }
  // A folder the run made goes again, unless something came into it since.
  for (auto folder = record.newFolders.rbegin(); folder != record.newFolders.rend(); ++folder) {
    const std::optional<bool> made = there(files, *folder);
    if (!made) return false;
    if (*made && !m_operations.removeEmptyFolder(files, full(*folder)) &&
        nyraErrorNumber() != NyraError::kFolderNotEmpty &&
        nyraErrorNumber() != NyraError::kExists) {
      noteStuck(*folder + " cannot be removed", *folder);
      return false;
    }
  }
  return true;
}

bool NyraMoveJournal::rollBack() {
  NyraLocalFiles files = localFiles();
  m_stuck = {};
  // The last first, and none before the ones after it are undone: a place
  // moved into twice gets back what the second move set aside only while
  // the first has not put the older file there.
  for (auto record = m_records.rbegin(); record != m_records.rend(); ++record)
    if (!undo(files, *record)) return false;
  return forget();
}

bool NyraMoveJournal::commit() {
  return forget();
}

bool NyraMoveJournal::forget() {
  NyraLocalFiles files = localFiles();
  // Every folder whose names the run changed: where the files were, where
  // they went and where they were put aside, and those holding the folders
  // made on the way to new files, to the aside places and, by an undo, back
  // to the transfer folder.
  std::vector<std::string> changed;
  for (const Record& record : m_records) {
    changed.push_back(full(record.target));
    for (const std::string& folder : record.newFolders) changed.push_back(full(folder));
    for (const std::string& path : pathsFrom(record.aside, kAsideFolder))
      changed.push_back(full(path));
    for (const std::string& path : pathsFrom(record.source, {})) changed.push_back(full(path));
  }
  // The journal is retired only once every move it names lasts, and what
  // was put aside goes only once the retirement lasts: else a power cut
  // could bring back a journal whose undo finds the old files gone.
  if ((!changed.empty() && !m_operations.syncNames(files, changed)) || !retire(files)) {
    noteStuck(std::string(m_at ? m_at : kJournal) + " cannot be cleared", m_at ? m_at : kJournal);
    return false;
  }
  m_records.clear();
  m_bySourceAndTarget.clear();
  m_asides.clear();
  // The run's changes stand from here on; what was put aside and is left
  // here goes at the next start.
  const std::string aside = full(kAsideFolder);
  if (files.presence(aside.c_str()) != NyraLocalFiles::Presence::Missing)
    m_operations.removeFolderWithContents(files, aside);
  return true;
}

bool NyraMoveJournal::retire(NyraLocalFiles& files) {
  const std::string journal = full(kJournal);
  const std::string retired = full(kRetiredJournal);
  const std::optional<Found> atJournal = look(files, journal);
  if (!atJournal) return false;
  const bool retiring = atJournal->kind != Found::kNothing;
  if (!retiring) {
    // A retired name that cannot be looked at may hold the journal: its end
    // is not taken for done, and no sync is passed over for it.
    const std::optional<bool> retiredThere = there(files, kRetiredJournal);
    if (!retiredThere) return false;
    if (!*retiredThere) {
      m_at = nullptr;
      return true;
    }
  }
  // Retired, it tells the next start that its moves, or its undo, all
  // lasted; that start reads which of the two from the disk.
  if (retiring) {
    if (!m_operations.replace(files, journal, retired)) return false;
    m_at = kRetiredJournal;
  }
  // The retired name lasts before anything the journal names goes: no power
  // cut then brings the journal back under its own name beside an aside
  // folder half cleared.
  if (!m_operations.syncNames(files, {journal})) {
    const int error = nyraErrorNumber();
    // Under its own name it is undone, whatever the disk kept of the
    // retirement; where it cannot go back, the undo to come leaves it
    // halfway under the retired name, which the next start finishes.
    if (retiring && m_operations.replace(files, retired, journal)) m_at = kJournal;
    setNyraErrorNumber(error);
    return false;
  }
  m_at = nullptr;
  // The run's moves, or its undo, stand. Should the journal stay, every
  // start reads it again and finishes what is left of this end, and stops
  // before a run of its own begins, whose journal it could be taken for.
  if (!m_operations.removeFile(files, retired)) {
    m_at = kRetiredJournal;
    m_stuck.stage = Stuck::Stage::Clearing;
    noteStuck(std::string(kRetiredJournal) + " cannot be removed", kRetiredJournal);
  }
  return true;
}

std::optional<bool> NyraMoveJournal::allMade(NyraLocalFiles& files) {
  // A move stands made once its new file left the transfer folder, a
  // removal once what it took away left the place: an undo brings the
  // first of them back. A look that cannot tell decides nothing: taken for
  // a move undone, it would have the whole run undone.
  for (const Record& record : m_records) {
    const bool moved = !record.source.empty();
    const std::string& place = moved ? record.source : record.target;
    const std::optional<Found> at = look(files, full(place));
    if (!at) {
      noteStuck(place + " cannot be looked at", place);
      return std::nullopt;
    }
    if (moved ? at->kind != Found::kNothing
              : record.found.kind != Found::kNothing && *at == record.found)
      return false;
  }
  return true;
}

std::optional<bool> NyraMoveJournal::there(NyraLocalFiles& files, const std::string& path) {
  switch (files.presence(full(path).c_str())) {
    case NyraLocalFiles::Presence::There: return true;
    case NyraLocalFiles::Presence::Missing: return false;
    case NyraLocalFiles::Presence::Unknown: break;
  }
  noteStuck(path + " cannot be looked at", path);
  return std::nullopt;
}

NyraMoveJournal::Stuck NyraMoveJournal::stuck() const {
  Stuck stuck = m_stuck;
  if (m_at == kRetiredJournal) stuck.journal = kRetiredJournal;
  return stuck;
}

bool NyraMoveJournal::recover(const std::string& localRoot, NyraFileOperations& operations,
                              Stuck& stuck) {
  NyraMoveJournal journal(localRoot, operations);
  if (journal.finishLeftRun()) return true;
  stuck = journal.stuck();
  return false;
}

bool NyraMoveJournal::readJournal(NyraLocalFiles& files, const char* name,
                                  std::optional<std::string>& text) {
  const std::string path = full(name);
  const std::optional<Found> at = look(files, path);
  if (at && at->kind == Found::kNothing) return true;
  if (at) text = files.readFile(path.c_str(), kMaxJournalSize);
  if (text) return true;
  // It may name files that only it can bring back: nothing is touched while
  // it cannot be read.
  m_at = name;
  noteStuck(std::string(name) + " cannot be read", name);
  return false;
}

bool NyraMoveJournal::finishLeftRun() {
  NyraLocalFiles files = localFiles();
  using Stage = Stuck::Stage;
  // A journal under its own name is undone. A retired one belongs to a run
  // whose moves all lasted, then finished, or whose undo did: unless the
  // undo got halfway (the run could not put its journal back), which is
  // then finished.
  for (const char* name : {kJournal, kRetiredJournal}) {
    const bool retired = name == kRetiredJournal;
    m_stuck.stage = retired ? Stage::Telling : Stage::Undoing;
    std::optional<std::string> text;
    if (!readJournal(files, name, text)) return false;
    if (!text) continue;
    m_at = name;
    m_records.clear();
    if (!parse(*text, m_records)) {
      m_records.clear();
      if (!setAsideDamaged(files, name)) return false;
      m_at = nullptr;
      continue;
    }
    const std::optional<bool> committed = retired ? allMade(files) : false;
    if (!committed) return false;
    if (*committed) m_stuck.stage = Stage::Finishing;
    // A run comes next: no journal it could take for its own may stay.
    if (!(*committed ? forget() : rollBack()) || m_at) return false;
  }
  // Nor anything where it sets files aside or stages them: a file staged
  // would move into the game with that run's own. A journal's temporary
  // file serves nothing: a journal is one only once renamed into its place.
  if (!clearLeftAside(files)) return false;
  const std::string temporary = full(kJournal) + ".new";
  if (files.presence(temporary.c_str()) == NyraLocalFiles::Presence::There)
    m_operations.removeFile(files, temporary);
  const std::optional<bool> staged = there(files, NyraStaging::kFolder);
  if (!staged) return false;
  if (*staged && !m_operations.removeFolderWithContents(files, full(NyraStaging::kFolder))) {
    noteStuck(std::string(NyraStaging::kFolder) + " cannot be removed", NyraStaging::kFolder);
    return false;
  }
  return true;
}

bool NyraMoveJournal::setAsideDamaged(NyraLocalFiles& files, const char* name) {
  return setAside(files, {NyraStaging::kFolder, kAsideFolder, name},
                  std::string(name) + " does not read as a journal of moves");
}

bool NyraMoveJournal::clearLeftAside(NyraLocalFiles& files) {
  m_stuck.stage = Stuck::Stage::Clearing;
  const std::optional<bool> left = there(files, kAsideFolder);
  if (!left) return false;
  if (!*left) return true;
  // What a run that ended set aside goes once that end lasts on the disk.
  // An earlier version set a damaged journal aside and left this folder in
  // place: it may hold what only that journal could bring back, and goes
  // out of the way instead, as it does when it cannot be removed.
  if (!m_operations.syncNames(files, {full(kJournal)})) {
    noteStuck("the names in _xfer do not reach the disk", "_xfer");
    return false;
  }
  const std::optional<bool> damaged = there(files, kDamagedJournal);
  if (!damaged) return false;
  std::string why = std::string(kAsideFolder) + " cannot be removed";
  if (*damaged)
    why = std::string(kAsideFolder) + " may hold what " + kDamagedJournal + " names";
  else if (m_operations.removeFolderWithContents(files, full(kAsideFolder)))
    return true;
  return setAside(files, {kAsideFolder}, why);
}

bool NyraMoveJournal::setAside(NyraLocalFiles& files, const std::vector<std::string>& places,
                               const std::string& why) {
  const std::string& last = places.back();
  bool anchored = places.size() > 1;
  std::optional<int> n = anchored ? setStoppedHalfway(files, last) : 0;
  const bool resumed = n && *n > 0;
  if (n && !resumed) n = freeSetNumber(files, places);
  if (!n) return false;
  if (*n == 0) {
    setNyraErrorNumber(NyraError::kExists);
    noteStuck(why + ", and no name is left to set it aside under: " +
                  std::to_string(kMaxSetsAside) + " sets lie set aside already",
              "the sets set aside in _xfer, " + setAsideName(last, 1) + " to " +
                  setAsideName(last, kMaxSetsAside));
    return false;
  }
  const auto stuckAt = [&](const std::string& place) {
    noteStuck(why + ", and " + place + " cannot be set aside as " + setAsideName(place, *n), place);
    return false;
  };
  // The last place takes the number first, as a second name that lasts:
  // whatever of the set a stop leaves behind, the next start finds the
  // number from it and takes the rest there. A file system without second
  // names (FAT) has the last place go last instead.
  const std::string lastAside = full(setAsideName(last, *n));
  if (anchored && !resumed) {
    if (!m_operations.link(files, full(last), lastAside)) {
      if (!withoutSecondNames(nyraErrorNumber())) return stuckAt(last);
      anchored = false;
    } else if (!m_operations.syncNames(files, {lastAside})) {
      return stuckAt(last);
    }
  }
  // A place taken aside before a stop is missing now; a file's rename by
  // link and unlink may have been stopped between the two.
  for (size_t i = 0; i + 1 < places.size(); ++i) {
    const std::optional<bool> left = there(files, places[i]);
    if (!left) return false;
    const std::string from = full(places[i]);
    const std::string to = full(setAsideName(places[i], *n));
    if (*left && !(keepOneName(files, to, from) && m_operations.rename(files, from, to)))
      return stuckAt(places[i]);
  }
  // The renames last before the last place goes: a power cut then never
  // leaves the set's journal aside and its folders in the way of the runs
  // to come.
  const std::vector<std::string> names = {full(last)};
  if (!m_operations.syncNames(files, names)) return stuckAt(last);
  if (anchored) {
    if (!m_operations.dropSecondName(files, full(last), lastAside)) return stuckAt(last);
  } else {
    const std::optional<bool> left = there(files, last);
    if (!left) return false;
    if (*left && !(keepOneName(files, lastAside, full(last)) &&
                   m_operations.rename(files, full(last), lastAside)))
      return stuckAt(last);
  }
  return m_operations.syncNames(files, names) || stuckAt(last);
}

std::optional<int> NyraMoveJournal::setStoppedHalfway(NyraLocalFiles& files,
                                                      const std::string& last) {
  // Only a file with a second name can have been taken halfway.
  const std::optional<os::ConfinedFolder::Status> own = files.status(full(last).c_str());
  if (!own) {
    noteStuck(last + " cannot be looked at", last);
    return std::nullopt;
  }
  if (own->links < 2) return 0;
  for (int n = 1; n <= kMaxSetsAside; ++n) {
    const std::optional<bool> same = sameFile(files, full(last), full(setAsideName(last, n)));
    if (!same) {
      noteStuck(setAsideName(last, n) + " cannot be looked at", setAsideName(last, n));
      return std::nullopt;
    }
    if (*same) return n;
  }
  return 0;
}

std::optional<int> NyraMoveJournal::freeSetNumber(NyraLocalFiles& files,
                                                  const std::vector<std::string>& places) {
  // Free for every name of the set, the names of places that are missing
  // now too: a set never shares its number with one set aside before.
  for (int n = 1; n <= kMaxSetsAside; ++n) {
    bool free = true;
    for (const std::string& place : places) {
      const std::optional<bool> taken = there(files, setAsideName(place, n));
      if (!taken) return std::nullopt;
      free = free && !*taken;
      if (!free) break;
    }
    if (free) return n;
  }
  return 0;
}

bool NyraMoveJournal::journalLeft(NyraLocalFiles& files) {
  for (const char* journal : {kJournal, kRetiredJournal})
    if (files.presence((files.root() + journal).c_str()) != NyraLocalFiles::Presence::Missing)
      return true;
  return false;
}

std::string NyraMoveJournal::plantedLink(const std::string& localRoot) {
  NyraLocalFiles files(localRoot);
  // The transfer folder first: a link there hides what lies behind it.
  for (const std::string& name :
       {std::string("_xfer"), std::string(NyraStaging::kFolder), std::string(kAsideFolder),
        std::string(kJournal), std::string(kJournal) + ".new", std::string(kRetiredJournal),
        std::string(kDamagedJournal)}) {
    const std::optional<os::ConfinedFolder::Status> found =
        files.status((files.root() + name).c_str());
    if (found && found->kind == os::ConfinedFolder::Kind::Link) return name;
  }
  return {};
}

std::string NyraMoveJournal::whatStays(const Stuck& stuck) {
  using Stage = Stuck::Stage;
  std::string text;
  switch (stuck.stage) {
    case Stage::Undoing:
      text = std::string("the files it set aside stay in ") + kAsideFolder;
      if (!stuck.journal.empty()) text += " and its journal in " + stuck.journal;
      break;
    case Stage::Telling:
      text = "nothing was changed and its journal stays in " + stuck.journal;
      break;
    case Stage::Finishing:
      text = "the update stands and its journal stays in " + stuck.journal;
      break;
    case Stage::Clearing: text = "the game stays as that update left it"; break;
  }
  if (!stuck.lookAt.empty())
    return text + ", and no start gets further until someone has looked at " + stuck.lookAt;
  // A retired journal whose every move still stands is the record of an
  // update that lasted: what the undo could not begin stays done.
  if (stuck.stage == Stage::Undoing && !stuck.journal.empty())
    return text +
           ", from where the next start finishes the undo, or the update where the undo "
           "never began";
  return text + ", and the next start tries again";
}

std::string NyraMoveJournal::startRefusal(const Stuck& stuck) {
  const char* what = "";
  switch (stuck.stage) {
    case Stuck::Stage::Undoing: what = "the update that was interrupted cannot be undone: "; break;
    case Stuck::Stage::Telling: what = "whether the update before ended cannot be told: "; break;
    case Stuck::Stage::Finishing: what = "the update that ended cannot be finished: "; break;
    case Stuck::Stage::Clearing: what = "what an update that ended left cannot be cleared: "; break;
  }
  return what + stuck.why + "; " + whatStays(stuck);
}
