#include "platform/os/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/os/bytes.h"
#include "platform/os/files.h"
#include "platform/os/registryformat.h"

namespace os {

using registry_detail::Key;

namespace {

// Larger files are not ours: they are moved aside like any file that does not parse.
constexpr uint64_t kMaxRegistryFileSize = 16 * 1024 * 1024;

// What identifies the file last read: a writer renames a new file over it, so any
// change shows in the inode, size or change time.
struct FileIdentity {
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t changeNs = 0;
  int64_t modifyNs = 0;

  static FileIdentity of(const struct stat& st) {
    return {true,
            st.st_dev,
            st.st_ino,
            st.st_size,
            st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec,
            st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
  }
  bool operator==(const FileIdentity&) const = default;
};

enum class LoadResult { Loaded, Missing, Damaged, Unreadable };

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

void makeFolders(const std::string& folder) {
  for (size_t i = 1; i <= folder.size(); ++i)
    if (i == folder.size() || folder[i] == '/') mkdir(folder.substr(0, i).c_str(), 0700);
}

// The exclusive flock on "<file>.lock" that orders writers (and the move of a
// damaged file) between processes; released when it goes out of scope.
class FileLock {
 public:
  explicit FileLock(const std::string& path)
      : m_fd(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    int rc = -1;
    while (m_fd >= 0 && (rc = flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {}
    m_held = rc == 0;
  }
  ~FileLock() {
    if (m_fd >= 0) ::close(m_fd);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return m_held; }

 private:
  int m_fd;
  bool m_held = false;
};

// The store of one file: the tree as last read, guarded by one in-process lock;
// writers also hold an flock on "<file>.lock" across read-modify-write.
class Store {
 public:
  template <typename Reader>
  auto read(Reader reader) {
    std::lock_guard lock(m_mutex);
    refresh();
    return reader(static_cast<const Key&>(m_root));
  }

  // `change` edits the tree and says whether anything is to be written.
  template <typename Change>
  bool write(Change change) {
    std::lock_guard lock(m_mutex);
    usePath();
    makeFolders(folderOf(m_path));
    FileLock fileLock(m_path);
    if (!fileLock.held()) return false;
    bool ok = false;
    // Always from disk: another process may have written since our last look.
    LoadResult loaded = load(true);
    if (loaded != LoadResult::Unreadable && change(m_root)) {
      ok = save();
      if (!ok) load(true);  // forget the change that did not reach the file
    }
    return ok;
  }

 private:
  void usePath() {
    std::string path = registryFilePath();
    if (path != m_path) {
      m_path = path;
      m_root = Key{};
      m_identity = FileIdentity{};
    }
  }

  void refresh() {
    usePath();
    struct stat st;
    FileIdentity now = stat(m_path.c_str(), &st) == 0 ? FileIdentity::of(st) : FileIdentity{};
    if (now == m_identity) return;
    if (load(false) == LoadResult::Damaged) {
      // Moving the file aside must not race a writer renaming a good file in.
      FileLock fileLock(m_path);
      if (fileLock.held()) load(true);
    }
  }

  // Reads the file into m_root. A damaged file is moved aside only by a caller that
  // holds the file lock (`locked`); otherwise the store just looks empty for now.
  LoadResult load(bool locked) {
    m_root = Key{};
    m_identity = FileIdentity{};
    int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? LoadResult::Missing : LoadResult::Unreadable;
    struct stat st;
    std::string text;
    bool readOk = fstat(fd, &st) == 0;
    bool tooBig = readOk && static_cast<uint64_t>(st.st_size) > kMaxRegistryFileSize;
    if (readOk && !tooBig) {
      text.resize(static_cast<size_t>(st.st_size));
      size_t done = 0;
      while (readOk && done < text.size()) {
        ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        readOk = n > 0;
        if (n > 0) done += static_cast<size_t>(n);
      }
    }
    ::close(fd);
    if (!readOk) return LoadResult::Unreadable;
    std::optional<Key> parsed = tooBig ? std::nullopt : registry_detail::parseRegistry(text);
    if (!parsed) {
      if (!locked) return LoadResult::Damaged;
      rename(m_path.c_str(), (m_path + ".bad").c_str());
      return LoadResult::Missing;
    }
    m_root = std::move(*parsed);
    m_identity = FileIdentity::of(st);
    return LoadResult::Loaded;
  }

  bool save() {
    std::string text = registry_detail::formatRegistry(m_root);
    // A file the store would refuse to read back must never be written: the next
    // reader would move it aside, and every other setting with it.
    if (text.size() > kMaxRegistryFileSize) return false;
    std::string temp = m_path + ".XXXXXX";
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fchmod(fd, 0600) == 0 && writeFully(fd, text.data(), text.size()) && fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), m_path.c_str()) != 0) {
      unlink(temp.c_str());
      return false;
    }
    struct stat st;
    m_identity = stat(m_path.c_str(), &st) == 0 ? FileIdentity::of(st) : FileIdentity{};
    return true;
  }

  std::mutex m_mutex;
  std::string m_path;
  Key m_root;
  FileIdentity m_identity;
};

Store& store() {
  // Never destroyed: settings may be written from static destructors.
  static Store* instance = new Store();
  return *instance;
}

const Key* findKey(const Key& root, const std::vector<std::string>& names) {
  const Key* key = &root;
  for (const std::string& name : names)
    if (!(key = key->findSubkey(name))) return nullptr;
  return key;
}

Key* findKey(Key& root, const std::vector<std::string>& names) {
  return const_cast<Key*>(findKey(static_cast<const Key&>(root), names));
}

// Runs `reader` on the key at `path`, or gives `fallback` when it is not there.
template <typename Result, typename Reader>
Result readKey(std::string_view path, Result fallback, Reader reader) {
  std::optional<std::vector<std::string>> names = registry_detail::splitKeyPath(path);
  if (!names) return fallback;
  return store().read([&](const Key& root) -> Result {
    const Key* key = findKey(root, *names);
    return key ? reader(*key) : fallback;
  });
}

// Runs `change` on the existing key at `path`; false when it is not there.
template <typename Change>
bool changeKey(std::string_view path, Change change) {
  std::optional<std::vector<std::string>> names = registry_detail::splitKeyPath(path);
  if (!names) return false;
  return store().write([&](Key& root) {
    Key* key = findKey(root, *names);
    return key && change(*key);
  });
}

}  // namespace

std::string registryFilePath() {
  if (const char* file = std::getenv("VENDRAK_REGISTRY_FILE"); file && *file) return file;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
    return std::string(config) + "/vendrak/registry.reg";
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* user = getpwuid(getuid());
    home = user ? user->pw_dir : "/tmp";
  }
  return std::string(home) + "/.config/vendrak/registry.reg";
}

std::optional<RegistryKey> RegistryKey::open(std::string_view path) {
  if (!registryKeyExists(path)) return std::nullopt;
  return RegistryKey(std::string(path));
}

std::optional<RegistryKey> RegistryKey::create(std::string_view path) {
  std::optional<std::vector<std::string>> names = registry_detail::splitKeyPath(path);
  if (!names) return std::nullopt;
  bool created = store().write([&](Key& root) {
    Key* key = &root;
    for (const std::string& name : *names) key = &key->subkey(name);
    return true;
  });
  if (!created) return std::nullopt;
  return RegistryKey(std::string(path));
}

std::optional<RegistryValue> RegistryKey::value(std::string_view name) const {
  return readKey(m_path, std::optional<RegistryValue>(),
                 [&](const Key& key) -> std::optional<RegistryValue> {
                   const RegistryValue* value = key.findValue(name);
                   if (!value) return std::nullopt;
                   return *value;
                 });
}

std::optional<uint32_t> RegistryKey::dword(std::string_view name) const {
  std::optional<RegistryValue> v = value(name);
  if (!v || v->type != RegistryType::DWord || v->data.size() != 4) return std::nullopt;
  return ByteReader(v->data).u32le();
}

std::optional<std::string> RegistryKey::string(std::string_view name) const {
  std::optional<RegistryValue> v = value(name);
  if (!v || v->type != RegistryType::String) return std::nullopt;
  std::string text(v->data.begin(), v->data.end());
  return text.substr(0, text.find('\0'));
}

bool RegistryKey::setValue(std::string_view name, RegistryType type,
                           std::span<const uint8_t> data) {
  if (!registry_detail::validValueName(name)) return false;
  return changeKey(m_path, [&](Key& key) {
    key.setValue(name, type, std::vector<uint8_t>(data.begin(), data.end()));
    return true;
  });
}

bool RegistryKey::setDWord(std::string_view name, uint32_t v) {
  std::vector<uint8_t> data;
  ByteWriter(data).u32le(v);
  return setValue(name, RegistryType::DWord, data);
}

bool RegistryKey::setString(std::string_view name, std::string_view text, bool withTerminator) {
  std::vector<uint8_t> data(text.begin(), text.end());
  if (withTerminator) data.push_back(0);
  return setValue(name, RegistryType::String, data);
}

bool RegistryKey::setBinary(std::string_view name, std::span<const uint8_t> data) {
  return setValue(name, RegistryType::Binary, data);
}

bool RegistryKey::deleteValue(std::string_view name) {
  return changeKey(m_path, [&](Key& key) {
    const RegistryValue* value = key.findValue(name);
    if (!value) return false;
    key.values.erase(key.values.begin() + (value - key.values.data()));
    return true;
  });
}

std::vector<RegistryValue> RegistryKey::values() const {
  return readKey(m_path, std::vector<RegistryValue>(), [](const Key& key) { return key.values; });
}

std::vector<std::string> RegistryKey::subkeyNames() const {
  return readKey(m_path, std::vector<std::string>(), [](const Key& key) {
    std::vector<std::string> names;
    for (const Key& sub : key.subkeys) names.push_back(sub.name);
    return names;
  });
}

bool deleteRegistryKey(std::string_view path) {
  std::optional<std::vector<std::string>> names = registry_detail::splitKeyPath(path);
  if (!names) return false;
  std::string last = names->back();
  names->pop_back();
  return store().write([&](Key& root) {
    Key* parent = findKey(root, *names);
    return parent && parent->removeSubkey(last);
  });
}

bool registryKeyExists(std::string_view path) {
  return readKey(path, false, [](const Key&) { return true; });
}

}  // namespace os
