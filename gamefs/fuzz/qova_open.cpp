// Fuzz harness: a whole archive as a map package from another user, opened with
// the committed test key so that its signature is read and checked. Opening it and
// reading every entry must fail cleanly on any damage; an archive whose signature
// holds must lose it once a byte of its signed directory changes.
#include "gamefs/qovabundle.h"
#include "gamefs/qovafile.h"
#include "gamefs/qovaformat.h"
#include "testsupport/tempfolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMaxEntriesRead = 64;
constexpr const char* kPublicKey = VENDRAK_SOURCE_DIR "/gamefs/tests/data/package.pub";

void readFolder(QovaBundle& bundle, const QovaFolder& folder, const std::string& prefix,
                int& budget) {
  for (const auto& entry : folder.files) {
    if (budget-- <= 0) return;
    const std::string path = prefix + std::string(entry.name);
    std::unique_ptr<QovaFile> file(bundle.OpenFile(path.c_str()));
    if (!file) continue;
    uint8_t buffer[4096];
    while (file->Read(buffer, sizeof buffer) > 0) {}
  }
  for (const auto& sub : folder.folders)
    readFolder(bundle, sub, prefix + std::string(sub.name) + "\\", budget);
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) std::abort();
}

// The archive with one byte of its directory changed: its signature must fail.
void checkForgeryRefused(const std::string& path, const uint8_t* data, size_t size) {
  QovaHeader header;
  if (!QovaHeader::Read({data, size}, header) || header.directorySize == 0) std::abort();
  std::vector<uint8_t> forged(data, data + size);
  forged[header.directoryOffset + size_t(data[size - 1]) % header.directorySize] ^= 0x01;
  writeFile(path, forged.data(), forged.size());
  QovaBundle bundle;
  if (bundle.Open(path.c_str(), false, kPublicKey) && bundle.IsVerified()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const testsupport::TempFolder scratch;
  static const std::string path = scratch / "fuzz.qva";
  writeFile(path, data, size);

  QovaBundle bundle;
  if (!bundle.Open(path.c_str(), false, kPublicKey)) return 0;
  int budget = kMaxEntriesRead;
  readFolder(bundle, bundle.Root(), "", budget);
  QovaFindList list;
  bundle.CollectFindData("*", list);
  std::vector<RefString> files, folders;
  bundle.FindFiles("*\\*.*", files, folders);
  if (bundle.IsVerified()) checkForgeryRefused(scratch / "forged.qva", data, size);
  return 0;
}
