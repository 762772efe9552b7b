/*
 * Keeps one process-wide list of file identities with their MD5 digests, guarded by a single
 * mutex. remember() files a digest under an identity, lookup() reads the descriptor's identity
 * afresh and answers only when every field matches, and forgetAll() empties the list.
 */
#include "update/localfiles/nyraknowndigests.h"

#include <sys/stat.h>

#include <mutex>
#include <vector>

namespace NyraKnownDigests {

namespace {

// One entry per fetched file of a run; a run that fetches more drops the
// oldest half, whose files were checked long before.
constexpr size_t kMaxEntries = 4096;

struct Entry {
  Identity file;
  Md5Context::Digest digest;
};

std::mutex& lock() {
  static std::mutex instance;
  return instance;
}

std::vector<Entry>& entries() {
  static std::vector<Entry> instance;
  return instance;
}

}  // namespace

std::optional<Identity> identify(int fd) {
  struct stat status {};
  // A negative descriptor, a failed fstat or anything but a regular file yields no identity, so
  // lookup() finds nothing for it.
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  return Identity{status.st_dev,
                  status.st_ino,
                  int64_t(status.st_size),
                  int64_t(status.st_mtim.tv_sec),
                  int64_t(status.st_mtim.tv_nsec),
                  int64_t(status.st_ctim.tv_sec),
                  int64_t(status.st_ctim.tv_nsec)};
}

void remember(const Identity& file, const Md5Context::Digest& digest) {
  std::lock_guard guard(lock());
  std::vector<Entry>& known = entries();
  // Device and inode alone pick the entry to replace, so a new digest for the same file drops the
  // old one even when its size or times differ.
  std::erase_if(known, [&](const Entry& e) {
    return e.file.device == file.device && e.file.inode == file.inode;
  });
  // Example: with 4096 entries held, the first 2048 go, which are the oldest since entries are
  // appended, and the new one makes 2049.
  if (known.size() >= kMaxEntries) known.erase(known.begin(), known.begin() + kMaxEntries / 2);
  known.push_back({file, digest});
}

std::optional<Md5Context::Digest> lookup(int fd) {
  const std::optional<Identity> file = identify(fd);
  if (!file) return std::nullopt;
  std::lock_guard guard(lock());
  for (const Entry& e : entries())
    if (e.file == *file) return e.digest;
  return std::nullopt;
}

void forgetAll() {
  std::lock_guard guard(lock());
  entries().clear();
}

}  // namespace NyraKnownDigests
