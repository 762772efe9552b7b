// The zip manager over hostile archives, as a fetched metamap archive is mounted
// before its signature is checked: mounting, listing, reading every entry (in
// pieces, by lines and after seeks) and extracting must never crash, hang or
// write outside the output folder.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "update/zipman/filemanager.h"
#include "update/zipman/zipentryreader.h"

namespace fs = std::filesystem;

namespace {

// A private scratch folder for the whole run: the archive file, the output
// folder of the extraction and a sentinel beside it that must stay untouched.
// It goes when the run ends.
struct Scratch {
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "zipmount_fuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    fs::create_directories(folder / "sentinel");
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  fs::path folder;
};

const fs::path& scratch() {
  static const Scratch run;
  return run.folder;
}

void readEntry(ZipEntryReader& reader) {
  static std::vector<char> buffer(65536);
  const int size = reader.size();
  while (reader.read(buffer.data(), 4093) > 0) {}
  if (reader.tell() < 0 || reader.tell() > size) std::abort();
  reader.rewind();
  while (reader.readLine(buffer.data(), 300)) {}
  if (reader.seek(size / 2)) reader.read(buffer.data(), 100);
  reader.seek(size);
}

// Folder names go through the manager as C strings, so a name holding a NUL
// lists another folder (the root, say) again: a budget of listings bounds the
// walk where a depth limit would not.
void walk(FileManager& manager, const std::string& folder, int& budget) {
  if (--budget < 0) return;
  StringList names;
  manager.list(names, folder.c_str(), "*");
  for (const std::string& name : names.items()) {
    const std::string entry = folder.empty() ? name : folder + "\\" + name;
    if (std::unique_ptr<ZipEntryReader> reader = manager.open(entry.c_str(), true))
      readEntry(*reader);
  }
  manager.listFolders(names, folder.c_str());
  for (const std::string& sub : names.items())
    walk(manager, folder.empty() ? sub : folder + "\\" + sub, budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& root = scratch();
  {
    FILE* archive = std::fopen((root / "fuzz.zip").c_str(), "wb");
    if (archive == nullptr || std::fwrite(data, 1, size, archive) != size ||
        std::fclose(archive) != 0)
      std::abort();
  }
  FileManager manager;
  manager.setBaseFolder(root.string().c_str());
  if (!manager.mount("fuzz.zip")) return 0;
  int budget = 200;
  walk(manager, "", budget);

  manager.setBaseFolder((root / "out").string().c_str());
  manager.extractAll(nullptr, nullptr);
  std::error_code ignored;
  fs::remove_all(root / "out", ignored);
  for (const fs::directory_entry& e : fs::directory_iterator(root))
    if (e.path().filename() != "fuzz.zip" && e.path().filename() != "sentinel") std::abort();
  if (!fs::is_empty(root / "sentinel")) std::abort();
  return 0;
}
