// Fuzz harness: a whole archive as a map package from another user. Opening it and
// reading every entry must fail cleanly on any damage.
#include "gamefs/qovabundle.h"
#include "gamefs/qovafile.h"

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMaxEntriesRead = 64;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/qova_open_fuzz." + std::to_string(::getpid()) + ".qva";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  QovaBundle bundle;
  if (bundle.Open(path.c_str(), false)) {
    int budget = kMaxEntriesRead;
    readFolder(bundle, bundle.Root(), "", budget);
    QovaFindList list;
    bundle.CollectFindData("*", list);
    std::vector<RefString> files, folders;
    bundle.FindFiles("*\\*.*", files, folders);
  }
  return 0;
}
