#include "platform/os/foldernames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/os/text.h"

namespace os {

namespace {

constexpr size_t kMaxFolders = 64;
constexpr size_t kMaxNames = size_t(1) << 17;
// The coarsest folder stamps in use are two seconds apart (FAT); a change
// older than that shows in the stamp of any later change.
constexpr int64_t kSettleNs = 2'000'000'000;
constexpr int64_t kMinRecheckNs = 5'000'000;
constexpr int kListingShare = 10;  // an unsettled listing is retaken after ten times its cost

int64_t nowNs(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

int64_t ns(const timespec& ts) {
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

struct FolderId {
  dev_t device;
  ino_t inode;
  bool operator==(const FolderId&) const = default;
};

struct FolderIdHash {
  size_t operator()(const FolderId& id) const {
    return std::hash<uint64_t>()(uint64_t(id.inode) * 0x9E3779B97F4A7C15ull ^ uint64_t(id.device));
  }
};

// What tells a changed folder: its times.
struct Stamp {
  int64_t modified;
  int64_t changed;
  bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const struct stat& st) {
  return {ns(st.st_mtim), ns(st.st_ctim)};
}

struct FoldedNames {
  // Folded name -> the names that fold to it, as spelled on disk.
  std::unordered_map<std::string, std::vector<std::string>> byFolded;
  size_t count = 0;

  void add(std::string name) {
    std::vector<std::string>& spellings = byFolded[toLowerAscii(name)];
    if (std::find(spellings.begin(), spellings.end(), name) != spellings.end()) return;
    spellings.push_back(std::move(name));
    ++count;
  }
  void remove(std::string_view name) {
    const auto found = byFolded.find(toLowerAscii(name));
    if (found == byFolded.end()) return;
    std::vector<std::string>& spellings = found->second;
    const auto it = std::find(spellings.begin(), spellings.end(), name);
    if (it == spellings.end()) return;
    spellings.erase(it);
    --count;
    if (spellings.empty()) byFolded.erase(found);
  }
  std::optional<std::string> first(std::string_view name) const {
    const auto found = byFolded.find(toLowerAscii(name));
    if (found == byFolded.end()) return std::nullopt;
    return *std::min_element(found->second.begin(), found->second.end());
  }
};

struct Listing {
  Stamp stamp;
  bool settled = false;    // the folder had not changed for a while when listed
  int64_t listedAt = 0;    // monotonic
  int64_t trustedFor = 0;  // how long an unsettled listing is used
  uint64_t lastUse = 0;
  FoldedNames names;
};

// A folder given by descriptor or by path. Listings are always read through a
// descriptor, so that the names and the stamp belong to one folder even when
// a path is swapped meanwhile.
class FolderRef {
 public:
  explicit FolderRef(int fd) : m_fd(fd) {}
  explicit FolderRef(const std::string& path) : m_path(path.empty() ? "." : path) {}

  bool stat(struct stat& st) const {
    return m_fd >= 0 ? ::fstat(m_fd, &st) == 0 : ::stat(m_path.c_str(), &st) == 0;
  }
  bool has(const std::string& name) const {
    struct stat st;
    if (m_fd >= 0) return ::fstatat(m_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    return ::lstat((m_path + "/" + name).c_str(), &st) == 0;
  }
  // Lists the folder; its id and stamp as they were before the listing.
  // False (errno set) when it cannot be read to the end.
  bool list(FolderId& id, Listing& listing) const {
    const int fd = m_fd >= 0 ? ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : ::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    DIR* dir = ::fstat(fd, &st) == 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
    id = {st.st_dev, st.st_ino};
    listing.stamp = stampOf(st);
    const int64_t start = nowNs(CLOCK_MONOTONIC);
    // A listing cut short is no answer about the names it did not reach.
    const int error = forEachEntry(dir, [&](const dirent& entry) {
      listing.names.add(entry.d_name);
      return 0;
    });
    ::closedir(dir);
    if (error != 0) {
      errno = error;
      return false;
    }
    listing.listedAt = nowNs(CLOCK_MONOTONIC);
    listing.trustedFor = std::max(kMinRecheckNs, kListingShare * (listing.listedAt - start));
    listing.settled =
        nowNs(CLOCK_REALTIME) - std::max(listing.stamp.modified, listing.stamp.changed) > kSettleNs;
    return true;
  }

 private:
  int m_fd = -1;
  std::string m_path;
};

class FolderNames {
 public:
  std::optional<std::string> find(const FolderRef& folder, std::string_view name) {
    struct stat st;
    if (!folder.stat(st)) return std::nullopt;
    if (std::optional<std::optional<std::string>> kept = lookup({st.st_dev, st.st_ino}, st, name))
      if (!*kept || folder.has(**kept)) return none(*kept);
    // Not kept, or no longer true: list afresh.
    for (int attempt = 0;; ++attempt) {
      const uint64_t start = beginListing();
      FolderId id;
      Listing listing;
      const bool listed = folder.list(id, listing);
      const int error = errno;
      std::optional<std::optional<std::string>> answer =
          finishListing(listed ? &id : nullptr, std::move(listing), start, name, attempt >= 2);
      if (!listed) {
        errno = error;
        return std::nullopt;
      }
      if (answer) return none(*answer);
    }
  }

  void note(const FolderRef& folder, std::string_view name, bool added) {
    struct stat st;
    if (!folder.stat(st)) return;
    const FolderId id{st.st_dev, st.st_ino};
    std::lock_guard guard(m_lock);
    ++m_sequence;
    // A listing being read now may have missed this change: it is replayed
    // onto that listing before it is kept.
    if (m_listingsInFlight > 0) {
      if (m_changes.size() == kMaxLoggedChanges) {
        m_lostUpTo = m_changes.front().sequence;
        m_changes.pop_front();
      }
      m_changes.push_back(Change{m_sequence, id, stampOf(st), std::string(name), added});
    }
    const auto found = m_listings.find(id);
    if (found == m_listings.end()) return;
    m_names -= found->second.names.count;
    apply(found->second, name, added, stampOf(st));
    m_names += found->second.names.count;
  }

  void forget() {
    std::lock_guard guard(m_lock);
    m_listings.clear();
    m_names = 0;
  }

 private:
  static constexpr size_t kMaxLoggedChanges = 4096;

  struct Change {
    uint64_t sequence;
    FolderId id;
    Stamp stamp;
    std::string name;
    bool added;
  };

  // An answer of the listing: the name, or none (errno ENOENT).
  static std::optional<std::string> none(std::optional<std::string> answer) {
    if (!answer) errno = ENOENT;
    return answer;
  }

  static void apply(Listing& listing, std::string_view name, bool added, const Stamp& stamp) {
    if (added)
      listing.names.add(std::string(name));
    else
      listing.names.remove(name);
    // The folder changed just now: what else changed with it in the same
    // clock tick cannot be told, so the listing is taken again soon.
    listing.stamp = stamp;
    listing.settled = false;
  }

  // The kept answer (which may be "none"), or nullopt when no trusted
  // listing is kept.
  std::optional<std::optional<std::string>> lookup(const FolderId& id, const struct stat& st,
                                                   std::string_view name) {
    std::lock_guard guard(m_lock);
    const auto found = m_listings.find(id);
    if (found == m_listings.end()) return std::nullopt;
    Listing& listing = found->second;
    if (!(listing.stamp == stampOf(st)) ||
        (!listing.settled && nowNs(CLOCK_MONOTONIC) - listing.listedAt >= listing.trustedFor))
      return std::nullopt;
    listing.lastUse = ++m_useClock;
    return listing.names.first(name);
  }

  uint64_t beginListing() {
    std::lock_guard guard(m_lock);
    ++m_listingsInFlight;
    return m_sequence;
  }

  // Brings a fresh listing up to date with the changes noted while it was
  // read, keeps it and answers from it. nullopt when changes were lost and
  // the folder is to be listed again (unless this is the last attempt).
  std::optional<std::optional<std::string>> finishListing(const FolderId* id, Listing listing,
                                                          uint64_t start, std::string_view name,
                                                          bool lastAttempt) {
    std::lock_guard guard(m_lock);
    const bool lost = m_lostUpTo > start;
    if (id)
      for (const Change& change : m_changes)
        if (change.sequence > start && change.id == *id)
          apply(listing, change.name, change.added, change.stamp);
    if (--m_listingsInFlight == 0) m_changes.clear();
    if (!id) return std::optional<std::string>();
    if (lost && !lastAttempt) return std::nullopt;
    std::optional<std::string> answer = listing.names.first(name);
    if (!lost) keep(*id, std::move(listing));
    return answer;
  }

  void keep(const FolderId& id, Listing listing) {
    if (listing.names.count > kMaxNames) return;
    if (const auto old = m_listings.find(id); old != m_listings.end()) {
      m_names -= old->second.names.count;
      m_listings.erase(old);
    }
    while (!m_listings.empty() &&
           (m_listings.size() >= kMaxFolders || m_names + listing.names.count > kMaxNames)) {
      const auto oldest = std::min_element(
          m_listings.begin(), m_listings.end(),
          [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
      m_names -= oldest->second.names.count;
      m_listings.erase(oldest);
    }
    listing.lastUse = ++m_useClock;
    m_names += listing.names.count;
    m_listings.emplace(id, std::move(listing));
  }

  std::mutex m_lock;
  std::unordered_map<FolderId, Listing, FolderIdHash> m_listings;
  size_t m_names = 0;  // over all kept listings
  uint64_t m_useClock = 0;
  uint64_t m_sequence = 0;  // of noted changes
  int m_listingsInFlight = 0;
  std::deque<Change> m_changes;  // noted while listings were read
  uint64_t m_lostUpTo = 0;       // changes up to this one fell out of the log
};

FolderNames& folderNames() {
  static FolderNames* names = new FolderNames;  // lives until exit, used by late callers
  return *names;
}

std::pair<std::string, std::string> splitNative(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

std::optional<std::string> findNameNoCase(int folderFd, std::string_view name) {
  return folderNames().find(FolderRef(folderFd), name);
}

std::optional<std::string> findNameNoCase(const std::string& folder, std::string_view name) {
  return folderNames().find(FolderRef(folder), name);
}

void noteNameAdded(int folderFd, std::string_view name) {
  folderNames().note(FolderRef(folderFd), name, true);
}

void noteNameRemoved(int folderFd, std::string_view name) {
  folderNames().note(FolderRef(folderFd), name, false);
}

void noteNativePathAdded(const std::string& path) {
  const auto [folder, name] = splitNative(path);
  if (!name.empty()) folderNames().note(FolderRef(folder), name, true);
}

void noteNativePathRemoved(const std::string& path) {
  const auto [folder, name] = splitNative(path);
  if (!name.empty()) folderNames().note(FolderRef(folder), name, false);
}

void forgetFolderNames() {
  folderNames().forget();
}

int forEachEntry(DIR* folder, const std::function<int(const dirent& entry)>& each) {
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (!entry) return errno;
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (const int stop = each(*entry)) return stop;
  }
}

}  // namespace os
