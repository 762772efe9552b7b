// Fuzz harness: listings over names from another user's package. The input is a
// pattern (its first line) and an archive (the rest), mounted after an archive of
// the test's own and beside files on disk. The merged listing must be sorted
// without regard to case with every name once, and count as CountFiles counts; the
// wildcard matcher must agree with a plain reference matcher on the pattern's last
// component for every name listed.
#include "engine/gameapp.h"
#include "gamefs/qovabundle.h"
#include "gamefs/qovafilesystem.h"
#include "platform/os/text.h"
#include "testsupport/tempfolder.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
      std::fclose(out) != 0)
    std::abort();
}

// The disk beside the archives, and an archive of the same kind of names packed by
// the archive writer, mounted first.
struct Framework {
  Framework() {
    for (const char* name :
         {"cwd/Data.TDF", "cwd/readme.txt", "cwd/units/arm.fbi", "cwd/maps/duel.zmp",
          "pack/data.tdf", "pack/Units/ARM.FBI", "pack/units/core.fbi", "pack/textures/metal.gaf"})
      writeFile(scratch / name, name);
    check(::chdir((scratch / "cwd").c_str()) == 0);
    GameApp::SetDefaults(app);
    GameApp::Init(app, "fuzz");
    const std::string own = scratch / "own.qva";
    check(QovaFileSystem::Pack((scratch / "pack").c_str(), own.c_str(), nullptr, 0, 0, nullptr) ==
          1);
    check(QovaFileSystem::Mount(own.c_str(), false) != nullptr);
  }
  ~Framework() { GameApp::Shutdown(app); }
  testsupport::TempFolder scratch;
  GameApp app;
};

// '?' any one character, '*' any run, letters in either case: row[j] tells
// whether the name read so far matches the pattern's first j characters.
bool referenceMatch(std::string_view name, std::string_view pattern) {
  const size_t m = pattern.size();
  std::vector<bool> row(m + 1, false), next(m + 1);
  row[0] = true;
  for (size_t j = 1; j <= m; ++j) row[j] = row[j - 1] && pattern[j - 1] == '*';
  for (const char c : name) {
    next[0] = false;
    for (size_t j = 1; j <= m; ++j) {
      const char want = pattern[j - 1];
      next[j] = want == '*'
                    ? next[j - 1] || row[j]
                    : row[j - 1] && (want == '?' || os::asciiUpper(want) == os::asciiUpper(c));
    }
    row.swap(next);
  }
  return row[m];
}

// Positions a run of stars folds to one.
size_t foldedLength(std::string_view pattern) {
  size_t length = 0;
  for (size_t i = 0; i < pattern.size(); ++i)
    if (pattern[i] != '*' || i == 0 || pattern[i - 1] != '*') ++length;
  return length;
}

std::vector<std::string> listing(const std::string& pattern) {
  std::vector<std::string> names;
  QovaFindRecord record;
  QovaFindHandle* handle = QovaFileSystem::FindFirst(pattern.c_str(), record);
  for (int32_t more = handle ? 0 : -1; more == 0; more = QovaFileSystem::FindNext(handle, record))
    names.emplace_back(record.name);
  QovaFileSystem::FindClose(handle);
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Framework framework;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t lineEnd = input.find('\n');
  if (lineEnd == std::string_view::npos || lineEnd >= 260) return 0;
  const std::string pattern(input.substr(0, lineEnd));
  if (pattern.find('\0') != std::string::npos) return 0;
  const std::string archive = framework.scratch / "fuzz.qva";
  writeFile(archive, input.substr(lineEnd + 1));
  QovaBundle* mounted = QovaFileSystem::Mount(archive.c_str(), false);

  const std::vector<std::string> names = listing(pattern);
  int32_t counted = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) check(os::compareNoCase(names[i - 1], names[i]) < 0);
    if (names[i] != "." && names[i] != "..") ++counted;
  }
  check(QovaFileSystem::CountFiles(pattern.c_str(), false) == counted);

  const size_t slash = pattern.rfind('\\');
  const std::string last = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  if (foldedLength(last) < 99) {
    const std::string folder = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
    for (const std::string& name : listing(folder + "*"))
      check(QovaFileSystem::MatchWildcard(name.c_str(), last.c_str()) ==
            referenceMatch(name, last));
  }
  QovaFileSystem::Unmount(mounted);
  return 0;
}
