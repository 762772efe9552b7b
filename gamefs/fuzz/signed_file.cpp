// Fuzz harness: a plain signed file from outside (content, then its signature), checked
// with the committed test key set as the package key file. The check must give an
// answer for any bytes, and a file it accepts must be refused once any byte changes.
#include "engine/gameapp.h"
#include "gamefs/qovafilesystem.h"
#include "testsupport/tempfolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Framework {
  Framework() {
    GameApp::SetDefaults(app);
    GameApp::Init(app, "fuzz");
    QovaFileSystem::SetKeyFile(VENDRAK_SOURCE_DIR "/gamefs/tests/data/package.pub");
  }
  ~Framework() { GameApp::Shutdown(app); }
  GameApp app;
  testsupport::TempFolder scratch;
};

bool verify(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0) std::abort();
  return QovaFileSystem::VerifySignedFile(path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Framework framework;
  static const std::string path = framework.scratch / "signed.dat";
  if (!verify(path, data, size)) return 0;
  std::vector<uint8_t> forged(data, data + size);
  forged[size_t(data[0]) * 7919 % size] ^= 0x01;
  if (verify(path, forged.data(), forged.size())) std::abort();
  return 0;
}
